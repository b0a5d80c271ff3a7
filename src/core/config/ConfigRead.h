// Filling the configuration trees from a controller: the whole build and the refresh after a
// write, one read per object and sub-index.
#pragma once

#include "config/ConfigModel.h"
#include "config/ConfigProgress.h"

#include <optional>
#include <string_view>
#include <vector>

namespace kestrova {

class CKOVA_Interface;

// One read and the items it feeds: a mask feeds the check boxes of every channel of its kind, a
// mapping object both of its option items.
struct ConfigReadStep {
    int object = 0;
    int subIndex = 0;
    bool isFloat = false;
    std::vector<ConfigItemId> items;
};

// The reads that fill a tree, in display order, each object and sub-index once. With
// onlyRefreshed, just the items that are read again after a write.
std::vector<ConfigReadStep> PlanTreeReads(const ConfigTree& tree, bool onlyRefreshed);

// What a read shows in an item: the value, or nothing when the read failed.
struct ReadOutcome {
    bool ok = false;
    int32_t integer = 0;
    float real = 0.0f;
};
void ShowReadOutcome(ConfigItem& item, const ReadOutcome& outcome);

struct ConfigReadSummary {
    int reads = 0;
    int failed = 0;
};

// Lays both trees out for the controller and reads every value, the left tree first. The model
// then shows this controller. Without a controller the trees are only emptied.
ConfigReadSummary BuildConfiguration(ConfigModel& model, CKOVA_Interface* controller,
                                     std::string_view modelName,
                                     const ProgressCallback& progress = {});
// Re-reads the number items that a write may have changed; options, check boxes, read-only texts
// and user values keep what they show.
ConfigReadSummary RefreshConfiguration(ConfigModel& model, CKOVA_Interface& controller,
                                       const ProgressCallback& progress = {});

} // namespace kestrova
