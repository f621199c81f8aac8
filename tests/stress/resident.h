// The process's resident memory as the system counts it: what the endurance run watches grow.
#pragma once

// In bytes, or -1 when the system does not say.
long long residentBytes();
