// Variants on the bus. A variant travels as the structure (yv): its VariantType as a byte, then the value:
// Int16 n, Int32 i, Double and Date d, Boolean b, String s (UTF-8; ay, its bytes, when it holds a Chr(0)),
// Error i (the code), Empty and Null a byte 0, Object (so) (the owner's unique bus name and the object's
// path), Array (aiaia(yv)) (the lower bounds, the counts, then the elements with the first index running
// fastest).
#pragma once

#include <QDBusArgument>
#include <QString>
#include <QVariant>
#include <span>
#include <vector>

#include "vexa/automation/variant.h"

namespace vexa::automation {

// Message arguments for `peer`, the process that receives them (object references are counted for it).
QVariant wireValue(const Variant& value, const QString& peer);
QVariant wireList(std::span<const Variant> values, const QString& peer);

// What a peer sent; AutomationError InvalidArgument when it is malformed.
Variant readWireValue(const QVariant& argument);
std::vector<Variant> readWireList(const QVariant& argument);

// Registers the D-Bus type of one variant, once per process.
void registerWireTypes();

}  // namespace vexa::automation
