// The configuration a controller leaves the factory with, and which objects belong to it.
#pragma once

#include "ObjectStore.h"

namespace kestrova::sim {

// Identification objects (vendor, product, versions, channel counts). Read-only on the line.
void WriteIdentity(ObjectStore& store, int deviceId);
// Every configuration object of the model set to its factory value; nothing else is touched.
void ApplyFactoryDefaults(ObjectStore& store, int deviceId, int canBitrateKbit = 1000);
// Configuration is what flash keeps: readable and writable settings, not set-points, counters,
// outputs or scratch values.
bool IsConfigurationObject(const ObjectEntry& entry);

constexpr float kSoftwareVersion = 1.10f;
constexpr float kHardwareVersion = 2.00f;

} // namespace kestrova::sim
