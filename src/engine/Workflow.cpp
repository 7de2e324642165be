/*
 * Keeps the availability checks that areas register, in the order they register, in one list that
 * the workflow reads.
 */
#include "engine/Workflow.h"

namespace kv {

namespace {
std::vector<AvailabilityCheck>& checks()
{
    static std::vector<AvailabilityCheck> all;
    return all;
}
} // namespace

void registerAvailabilityCheck(AvailabilityCheck check) { checks().push_back(std::move(check)); }

const std::vector<AvailabilityCheck>& availabilityChecks() { return checks(); }

} // namespace kv
