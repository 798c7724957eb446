#include "ContextDataStore.h"

ContextDataStore &ContextDataStore::shared()
{
    static ContextDataStore store;
    return store;
}

std::shared_ptr<Container> ContextDataStore::find(std::int64_t id) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_references.find(id);
    return it == m_references.end() ? nullptr : it->second;
}

std::shared_ptr<Container> ContextDataStore::replace(std::shared_ptr<Container> container)
{
    std::lock_guard lock(m_mutex);
    auto &slot = m_references[container->id];
    std::swap(slot, container);
    return container;
}

std::shared_ptr<Container> ContextDataStore::remove(std::int64_t id)
{
    std::lock_guard lock(m_mutex);
    auto it = m_references.find(id);
    if (it == m_references.end())
        return nullptr;
    auto container = std::move(it->second);
    m_references.erase(it);
    return container;
}
