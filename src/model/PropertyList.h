#pragma once

#include <QByteArray>
#include <QVariant>

#include <optional>

// Reads XML property lists (dict, array, string, integer, real, true, false,
// data, date). Nothing else is accepted: a malformed list gives nullopt.
namespace PropertyList {

std::optional<QVariant> parse(const QByteArray &xml);
// The top-level dictionary of a property list, when it is one.
std::optional<QVariantMap> parseDictionary(const QByteArray &xml);

} // namespace PropertyList
