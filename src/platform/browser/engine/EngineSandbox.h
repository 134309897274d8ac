#pragma once

#include <QString>

// The engine's confinement, set once it has read what it needs from the system (its time zone)
// and started its one thread: from then on the process may only compute, use memory and its
// threads, read the clock and talk over the descriptors it has (its socket). Opening a file,
// making a socket or connecting one, starting a program or a thread and every other system call
// fail with EPERM. False with the reason when the kernel refuses the filter.
bool confineEngine(QString *whyNot);
