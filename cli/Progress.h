#pragma once
// Progress of a render on stderr: a bar redrawn in place when stderr is a
// terminal, otherwise one "NN%" line per change so that logs stay readable.

#include <cstdio>
#include <string>

namespace cli {

class Progress {
public:
    // `quiet` prints nothing at all.
    Progress(std::FILE* stream, bool quiet);
    Progress(std::FILE* stream, bool quiet, bool terminal);

    // Starts a picture; `label` names it (the output file, the frame).
    void begin(const std::string& label);
    // 0..100; repeated values print nothing.
    void update(int percent);
    // 100 and the end of the line.
    void finish();

private:
    std::FILE* stream_;
    bool quiet_;
    bool terminal_;
    std::string label_;
    int last_ = -1;
};

}  // namespace cli
