#pragma once
// The configuration block tivra-sim holds for a type of the built Vexor.tp
// with the given parameters (p, text); empty when the type or a parameter
// does not exist.
#include <QByteArray>
#include <QList>
#include <utility>
#include <vector>

#include "tests/support/Fixtures.h"
#include "tools/sim/SimInstrument.h"
#include "tools/sim/SimTypeFile.h"

inline QByteArray simBlock(int type, const QList<std::pair<int, QString>> &params)
{
    std::vector<Ttip> types;
    if (!sim::loadDeviceTypes(binaryPath("Vexor.tp"), types, nullptr) || int(types.size()) < type)
        return {};
    sim::SimInstrument inst(types[size_t(type - 1)]);
    for (const auto &[p, text] : params)
        if (!inst.setParam(p, text))
            return {};
    return inst.configBlock();
}
