#include "reverb/reverb_unit.h"

namespace quorvel {

ReverbUnit::ReverbUnit() = default;
ReverbUnit::~ReverbUnit() = default;

void ReverbUnit::setRegisters(const uint16_t* /*reverbRegisters*/) {}

ReverbOutput ReverbUnit::process(int32_t, int32_t, int32_t) { return {}; }

} // namespace quorvel
