#pragma once
// Paths of the test fixtures and the built tools.
#include <QString>

inline QString fixturePath(const QString &name) { return QStringLiteral(TIVRA_FIXTURES "/") + name; }
inline QString binaryPath(const QString &name) { return QStringLiteral(TIVRA_BINARY_DIR "/") + name; }
