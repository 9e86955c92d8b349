#include "utils/json_value.h"

#include "utils/json_document.h"

JsonObject::JsonObject(std::initializer_list<Member> members) {
    for (const auto& m : members)
        insert(m.first, m.second);
}

bool JsonObject::contains(const QString& key) const {
    return find(key) != nullptr;
}

JsonValue JsonObject::value(const QString& key) const {
    const JsonValue* v = find(key);
    return v ? *v : JsonValue();
}

const JsonValue* JsonObject::find(const QString& key) const {
    const auto it = m_index.constFind(key);
    return it == m_index.cend() ? nullptr : &m_members.at(*it).second;
}

JsonValue* JsonObject::find(const QString& key) {
    const auto it = m_index.constFind(key);
    return it == m_index.cend() ? nullptr : &m_members[*it].second;
}

void JsonObject::insert(const QString& key, JsonValue value) {
    (*this)[key] = std::move(value);
}

bool JsonObject::remove(const QString& key) {
    const auto it = m_index.constFind(key);
    if (it == m_index.cend())
        return false;
    const qsizetype at = *it;
    m_index.erase(it);
    m_members.removeAt(at);
    for (qsizetype i = at; i < m_members.size(); ++i)
        m_index[m_members.at(i).first] = i;
    return true;
}

JsonValue& JsonObject::operator[](const QString& key) {
    if (JsonValue* existing = find(key))
        return *existing;
    m_index.insert(key, m_members.size());
    m_members.append({key, JsonValue()});
    return m_members.last().second;
}

QStringList JsonObject::keys() const {
    QStringList out;
    out.reserve(m_members.size());
    for (const auto& m : m_members)
        out.append(m.first);
    return out;
}

bool JsonObject::operator==(const JsonObject& other) const {
    if (m_members.size() != other.m_members.size())
        return false;
    for (const auto& m : m_members) {
        const JsonValue* v = other.find(m.first);
        if (!v || !(*v == m.second))
            return false;
    }
    return true;
}

bool JsonValue::to_bool(bool fallback) const {
    if (const bool* b = std::get_if<bool>(&m_data))
        return *b;
    return fallback;
}

qint64 JsonValue::to_integer(qint64 fallback) const {
    if (const qint64* i = std::get_if<qint64>(&m_data))
        return *i;
    return fallback;
}

double JsonValue::to_double(double fallback) const {
    if (const qint64* i = std::get_if<qint64>(&m_data))
        return double(*i);
    if (const double* d = std::get_if<double>(&m_data))
        return *d;
    return fallback;
}

QString JsonValue::to_string(const QString& fallback) const {
    if (const QString* s = std::get_if<QString>(&m_data))
        return *s;
    return fallback;
}

JsonArray JsonValue::to_array() const {
    if (const JsonArray* a = as_array())
        return *a;
    return {};
}

JsonObject JsonValue::to_object() const {
    if (const JsonObject* o = as_object())
        return *o;
    return {};
}

EnumMember JsonValue::to_enum() const {
    if (const EnumMember* e = as_enum())
        return *e;
    return {};
}

bool JsonValue::is_truthy() const {
    switch (type()) {
    case Type::Null:
        return false;
    case Type::Bool:
        return std::get<bool>(m_data);
    case Type::Integer:
        return std::get<qint64>(m_data) != 0;
    case Type::Double:
        return std::get<double>(m_data) != 0.0;
    case Type::String:
        return !std::get<QString>(m_data).isEmpty();
    case Type::Array:
        return !std::get<JsonArray>(m_data).isEmpty();
    case Type::Object:
        return !std::get<JsonObject>(m_data).isEmpty();
    case Type::Enum:
        return true;
    }
    return false;
}

bool JsonValue::operator==(const JsonValue& other) const {
    if (is_number() && other.is_number()) {
        if (is_integer() && other.is_integer())
            return to_integer() == other.to_integer();
        return to_double() == other.to_double();
    }
    return m_data == other.m_data;
}

QString JsonValue::debug_text() const {
    return QString::fromUtf8(json_dump_for_log(*this));
}
