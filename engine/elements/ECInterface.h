#pragma once

#include <string>

#include "engine/elements/ElementControl.h"

// Control of the interface trusses (type code 13): for each of the three state changes
// Bond to Tether, Bond to Free and Tether to Free, the rate at whose inverse (scaled by the
// load) the probability of the change reaches 1, the rate at whose inverse it starts to rise,
// and the exponent factor of the load.
//
// Record: name and nine numbers, change by change: end rate, start rate, load factor.
class ECInterface : public ElementControl {
public:
    ECInterface();

    bool Read(ModelFileInput& in, const std::string& name, std::string& token) override;
    void Write(std::ostream& out) override;

    double m_BondToTetherRateEnd = 0.0;
    double m_BondToTetherRateStart = 0.0;
    double m_BondToFreeRateEnd = 0.0;
    double m_BondToFreeRateStart = 0.0;
    double m_TetherToFreeRateEnd = 0.0;
    double m_TetherToFreeRateStart = 0.0;
    double m_BondToTetherLoadFactor = 0.0;
    double m_BondToFreeLoadFactor = 0.0;
    double m_TetherToFreeLoadFactor = 0.0;
};
