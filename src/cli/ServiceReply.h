#pragma once

#include <QString>
#include <QStringList>

#include <string>

#include "model/Transcription.h"

// A reply of the local service: status, media type and body.
struct ServiceReply {
    int status = 200;
    std::string contentType;
    std::string body;

    // The response formats a request may ask: json, text, srt, vtt, verbose_json.
    static const QStringList &formats();

    // An error in the shape OpenAI's clients read:
    // {"error": {"message", "type", "param", "code"}}.
    static ServiceReply error(int status, const QString &message, const QString &parameter = {});
    // A finished transcription in one of formats(); verbose_json lists the
    // words too when `words` is set.
    static ServiceReply transcription(const Transcription &transcription, const QString &format, bool words,
                                      double durationSeconds);
};
