/*
 * Translates Variants to and from D-Bus arguments, recursing through arrays. Outgoing values pass
 * from wireValue() or wireList() through write(), which pairs the type byte with what payload()
 * builds. Incoming ones pass through read(), which compares signatures and types before it
 * extracts a value and raises InvalidArgument on a mismatch. Objects cross as addresses that
 * Runtime gives out for the receiving peer and resolves again on arrival. registerWireTypes() has
 * to run before an array or list is written, since Qt needs the element's type for it.
 */
#include "wire.h"

#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QList>

#include "runtime.h"
#include "vexa/automation/errors.h"

namespace vexa::automation {
namespace {

// Stands for one variant where QtDBus needs the element type of an array; its value is never used.
struct WireVariantType {};

[[noreturn]] void malformed() { throw AutomationError(codes::InvalidArgument, "Malformed automation value."); }

void write(QDBusArgument& out, const Variant& value, const QString& peer);

QVariant asVariant(const QDBusArgument& argument) { return QVariant::fromValue(argument); }

// Each case must produce the D-Bus type that read() expects for the same VariantType, so the two
// switches have to change together.
QDBusVariant payload(const Variant& value, const QString& peer) {
  switch (value.type()) {
    case VariantType::Empty:
    // A D-Bus variant cannot be without content, so these two carry a filler byte, which read()
    // ignores.
    case VariantType::Null: return QDBusVariant(QVariant::fromValue(uchar(0)));
    case VariantType::Int16: return QDBusVariant(QVariant::fromValue(short(value.toInt16())));
    case VariantType::Int32: return QDBusVariant(QVariant::fromValue(int(value.toInt32())));
    case VariantType::Double: return QDBusVariant(QVariant::fromValue(value.toDouble()));
    case VariantType::Date: return QDBusVariant(QVariant::fromValue(value.toDate().serial));
    case VariantType::Boolean: return QDBusVariant(QVariant::fromValue(value.toBool()));
    case VariantType::String: {
      // A D-Bus string ends at its first Chr(0); a text holding one (a list of names) travels as its bytes.
      const std::string text = value.toString();
      if (text.find('\0') != std::string::npos)
        return QDBusVariant(QVariant::fromValue(QByteArray(text.data(), qsizetype(text.size()))));
      return QDBusVariant(QVariant::fromValue(QString::fromStdString(text)));
    }
    case VariantType::Error: return QDBusVariant(QVariant::fromValue(int(value.errorCode())));
    case VariantType::Object: {
      // The peer is handed down through nested arrays, so an object inside an array is also
      // counted for the process that receives it.
      const ObjectAddress address = Runtime::instance().addressFor(value.toObject(), peer);
      QDBusArgument object;
      object.beginStructure();
      object << address.service << QDBusObjectPath(address.path);
      object.endStructure();
      return QDBusVariant(asVariant(object));
    }
    case VariantType::Array: {
      const VariantArray& array = value.array();
      QList<int> lowerBounds;
      QList<int> counts;
      for (const ArrayBound& bound : array.bounds()) {
        lowerBounds << bound.lowerBound;
        counts << bound.count;
      }
      QDBusArgument out;
      out.beginStructure();
      out << lowerBounds << counts;
      // Qt takes the element signature from this type, so even an empty array states what it would
      // hold.
      out.beginArray(QMetaType::fromType<WireVariantType>());
      for (const Variant& element : array.elements()) write(out, element, peer);
      out.endArray();
      out.endStructure();
      return QDBusVariant(asVariant(out));
    }
  }
  malformed();
}

void write(QDBusArgument& out, const Variant& value, const QString& peer) {
  out.beginStructure();
  out << uchar(value.type()) << payload(value, peer);
  out.endStructure();
}

template <class T>
T scalar(const QVariant& value) {
  // QVariant::value() would convert silently, text "5" to the number 5 for instance; comparing the
  // types first makes such a mismatch an error.
  if (value.metaType() != QMetaType::fromType<T>()) malformed();
  return value.value<T>();
}

QDBusArgument complex(const QVariant& value, const char* signature) {
  // Structures and arrays of them arrive as a QDBusArgument still to be unpacked. The whole
  // signature is compared up front, because the extraction that follows relies on it.
  if (value.metaType() != QMetaType::fromType<QDBusArgument>()) malformed();
  auto argument = value.value<QDBusArgument>();
  if (argument.currentSignature() != QLatin1String(signature)) malformed();
  return argument;
}

// Qt learns the signature (yv) from what this operator writes for a sample, so an Empty value will
// do; it refers to no object, and the peer can stay blank.
QDBusArgument& operator<<(QDBusArgument& out, const WireVariantType&) {
  write(out, Variant(), QString());
  return out;
}

// Needed for the registration alone; read() does the real extraction.
const QDBusArgument& operator>>(const QDBusArgument& in, WireVariantType&) { return in; }

Variant read(const QDBusArgument& in);

std::vector<Variant> readElements(const QDBusArgument& in) {
  std::vector<Variant> elements;
  in.beginArray();
  while (!in.atEnd()) elements.push_back(read(in));
  in.endArray();
  return elements;
}

Variant read(const QDBusArgument& in) {
  if (in.currentSignature() != QLatin1String("(yv)")) malformed();
  uchar type = 0;
  QDBusVariant wrapped;
  in.beginStructure();
  in >> type >> wrapped;
  in.endStructure();
  const QVariant value = wrapped.variant();
  // A type byte outside the enumeration matches no case and ends at malformed() below.
  switch (static_cast<VariantType>(type)) {
    case VariantType::Empty: return {};
    case VariantType::Null: return Variant::null();
    case VariantType::Int16: return Variant(int16_t(scalar<short>(value)));
    case VariantType::Int32: return Variant(int32_t(scalar<int>(value)));
    case VariantType::Double: return Variant(scalar<double>(value));
    case VariantType::Date: return Variant(DateValue{scalar<double>(value)});
    case VariantType::Boolean: return Variant(scalar<bool>(value));
    case VariantType::String: {
      if (value.metaType() == QMetaType::fromType<QByteArray>()) return Variant(value.toByteArray().toStdString());
      return Variant(scalar<QString>(value).toStdString());
    }
    case VariantType::Error: return Variant::error(scalar<int>(value));
    case VariantType::Object: {
      const QDBusArgument object = complex(value, "(so)");
      ObjectAddress address;
      QDBusObjectPath path;
      object.beginStructure();
      object >> address.service >> path;
      object.endStructure();
      address.path = path.path();
      return Variant(Runtime::instance().objectFor(address));
    }
    case VariantType::Array: {
      const QDBusArgument array = complex(value, "(aiaia(yv))");
      QList<int> lowerBounds;
      QList<int> counts;
      array.beginStructure();
      array >> lowerBounds >> counts;
      // The argument is read as a stream, so the elements must be taken here, after the two lists
      // and before the structure is closed; the checks come afterwards.
      std::vector<Variant> elements = readElements(array);
      array.endStructure();
      if (lowerBounds.size() != counts.size()) malformed();
      std::vector<ArrayBound> bounds;
      for (qsizetype d = 0; d < counts.size(); ++d) bounds.push_back({lowerBounds[d], counts[d]});
      // fromElements() refuses negative counts and a product that differs from the number of
      // elements, such as bounds of 2 by 3 sent with 5 elements.
      return Variant(VariantArray::fromElements(std::move(bounds), std::move(elements)));
    }
  }
  malformed();
}

}  // namespace

void registerWireTypes() { qDBusRegisterMetaType<WireVariantType>(); }

QVariant wireValue(const Variant& value, const QString& peer) {
  QDBusArgument out;
  write(out, value, peer);
  return asVariant(out);
}

QVariant wireList(std::span<const Variant> values, const QString& peer) {
  QDBusArgument out;
  out.beginArray(QMetaType::fromType<WireVariantType>());
  for (const Variant& value : values) write(out, value, peer);
  out.endArray();
  return asVariant(out);
}

Variant readWireValue(const QVariant& argument) { return read(complex(argument, "(yv)")); }

std::vector<Variant> readWireList(const QVariant& argument) { return readElements(complex(argument, "a(yv)")); }

}  // namespace vexa::automation
