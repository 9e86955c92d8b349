#pragma once

#include "hostcore_export.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <variant>

class JsonValue;

// A member of one of the host's enumerations held as a value (the device-token enumerations end
// up in action parameters this way). Two members are equal when they belong to the same
// enumeration and have the same name; a member never equals a plain text, whatever its value.
struct HOSTCORE_EXPORT EnumMember {
    QString enumeration;
    QString name;
    QString value;

    bool operator==(const EnumMember& other) const {
        return enumeration == other.enumeration && name == other.name;
    }
};

using JsonArray = QList<JsonValue>;

// An object that keeps its members in insertion order. Inserting an existing key replaces the
// value in place, so the key keeps its first position. Keys are found through an index, so that
// reading an object of n members costs n inserts, not n squared.
class HOSTCORE_EXPORT JsonObject {
public:
    using Member = std::pair<QString, JsonValue>;

    JsonObject() = default;
    JsonObject(std::initializer_list<Member> members);

    bool contains(const QString& key) const;
    // Null when the key is absent.
    JsonValue value(const QString& key) const;
    // Pointer to the stored value, or nullptr when the key is absent.
    const JsonValue* find(const QString& key) const;
    JsonValue* find(const QString& key);
    void insert(const QString& key, JsonValue value);
    bool remove(const QString& key);
    // The value under key, inserted as null when absent.
    JsonValue& operator[](const QString& key);

    qsizetype size() const { return m_members.size(); }
    bool isEmpty() const { return m_members.isEmpty(); }
    QStringList keys() const;
    const QList<Member>& members() const { return m_members; }
    QList<Member>::const_iterator begin() const { return m_members.cbegin(); }
    QList<Member>::const_iterator end() const { return m_members.cend(); }

    // Equal when both hold the same keys with equal values; member order does not matter.
    bool operator==(const JsonObject& other) const;

private:
    QList<Member> m_members;
    QHash<QString, qsizetype> m_index; // key -> position in m_members
};

// The one JSON-like value of the application: null, bool, integer, double, text, list, ordered
// object, or an enumeration member of the host.
class HOSTCORE_EXPORT JsonValue {
public:
    enum class Type { Null, Bool, Integer, Double, String, Array, Object, Enum };

    JsonValue() = default;
    JsonValue(std::nullptr_t) {}
    JsonValue(bool b) : m_data(b) {}
    JsonValue(int i) : m_data(qint64(i)) {}
    JsonValue(qint64 i) : m_data(i) {}
    JsonValue(double d) : m_data(d) {}
    JsonValue(const QString& s) : m_data(s) {}
    JsonValue(const char* s) : m_data(QString::fromUtf8(s)) {}
    JsonValue(const JsonArray& a) : m_data(a) {}
    JsonValue(const JsonObject& o) : m_data(o) {}
    JsonValue(const EnumMember& e) : m_data(e) {}

    Type type() const { return Type(m_data.index()); }
    bool is_null() const { return type() == Type::Null; }
    bool is_bool() const { return type() == Type::Bool; }
    bool is_integer() const { return type() == Type::Integer; }
    bool is_double() const { return type() == Type::Double; }
    bool is_number() const { return is_integer() || is_double(); }
    bool is_string() const { return type() == Type::String; }
    bool is_array() const { return type() == Type::Array; }
    bool is_object() const { return type() == Type::Object; }
    bool is_enum() const { return type() == Type::Enum; }

    // Typed access; a value of another kind gives the default of the requested kind (no
    // conversion between kinds: use the helpers of the callers for that).
    bool to_bool(bool fallback = false) const;
    qint64 to_integer(qint64 fallback = 0) const;
    // Integers and doubles.
    double to_double(double fallback = 0.0) const;
    QString to_string(const QString& fallback = QString()) const;
    JsonArray to_array() const;
    JsonObject to_object() const;
    EnumMember to_enum() const;

    const JsonArray* as_array() const { return std::get_if<JsonArray>(&m_data); }
    JsonArray* as_array() { return std::get_if<JsonArray>(&m_data); }
    const JsonObject* as_object() const { return std::get_if<JsonObject>(&m_data); }
    JsonObject* as_object() { return std::get_if<JsonObject>(&m_data); }
    const EnumMember* as_enum() const { return std::get_if<EnumMember>(&m_data); }

    // Not null, not false, not a number equal to zero, not an empty text, list or object. An
    // enumeration member is always truthy.
    bool is_truthy() const;

    // Same kind and equal content; an integer and a double compare by numeric value.
    bool operator==(const JsonValue& other) const;

    // Short readable form for logs and messages (compact JSON; members as Enum.NAME).
    QString debug_text() const;

private:
    std::variant<std::monostate, bool, qint64, double, QString, JsonArray, JsonObject, EnumMember>
        m_data;
};

Q_DECLARE_METATYPE(JsonValue)
