#pragma once
// Reads the device-type file for the simulator: the same layout the program
// loads (u16 type count; per type the model name, the counts, parameter texts,
// 15 texts per value, short and long texts; texts as u16 length + cp1251 bytes).
// Bounds-checked: a file that ends early is refused, texts and counts beyond the
// table's capacities are cut.
#include <QByteArray>
#include <QString>
#include <vector>

#include "devices/DeviceTypes.h"

namespace sim {

bool parseDeviceTypes(const QByteArray &data, std::vector<Ttip> &out, QString *error);
bool loadDeviceTypes(const QString &path, std::vector<Ttip> &out, QString *error);

// A type by 1-based number ("2") or exact model name; 0 when none matches.
int findDeviceType(const std::vector<Ttip> &types, const QString &numberOrName);

// Appends a type in the file layout; tests use it to make small type files.
void appendDeviceType(QByteArray &file, const Ttip &t);

} // namespace sim
