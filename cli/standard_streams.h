#pragma once

namespace cli {

// Which of standard input, output and error were closed when the program started.
struct ClosedStreams {
    bool input = false;
    bool output = false;
    bool error = false;
};

// Gives each of descriptors 0, 1 and 2 that is closed a harmless file (/dev/null), so that the
// next file the program or the toolkit opens (the event loop's eventfd, the batch's input or its
// output) cannot take its number and be read or written as a standard stream. To be called first
// thing in main(), before anything can open a descriptor. Returns which were closed; the batch
// asks ClosedAtStart() later, to say that there is no input rather than read nothing.
ClosedStreams OpenClosedStandardStreams();
ClosedStreams ClosedAtStart();

}  // namespace cli
