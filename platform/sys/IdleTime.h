#pragma once
// Idle time of this application: the tick of the last keyboard or mouse input and the
// current tick count, both in milliseconds as unsigned 32-bit values that wrap like the
// system tick count. The last-input tick comes from an event filter on the application
// object (install it once, after the application object exists).

#include <QtGlobal>
#include <functional>

namespace vsys {

// Installs the input filter on the running application (a second call does nothing).
void installIdleTracker();
// Milliseconds since an arbitrary start, wrapping at 2^32.
quint32 tickCount();
// Tick of the last keyboard or mouse input seen by the tracker (the install time before any).
quint32 lastInputTick();
// Marks input now (the filter calls it; tests may too).
void noteInput();
// Whole idle seconds, computed in unsigned 32-bit arithmetic so a wrap of the tick count in
// between still gives the right figure.
quint32 idleSeconds(quint32 now, quint32 lastInput);

// Tests replace the clock; an empty function restores the real one.
void setTickSourceForTest(std::function<quint32()> source);

} // namespace vsys
