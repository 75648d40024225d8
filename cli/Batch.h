#pragma once
// Batch rendering: one scene, set up once, rendered once per row of a job
// list with that row's pictures, size and background. Rows are independent:
// one that fails is reported and the others still render, and a row's
// position decides its shard, so processes that share nothing but the files
// split a batch between them.

#include "Options.h"
#include "SceneSetup.h"

#include <string>
#include <vector>

namespace render {
class Renderer;
}

namespace cli {

// One row as read: the cells of a CSV record, or one picture of a folder.
struct BatchJob {
    int row = 0;                      // CSV: the spreadsheet row (header = 1)
    std::vector<std::string> cells;   // CSV: one per heading
    std::string picture;              // folder: the picture's path
};

struct JobList {
    std::string source;                  // the CSV file or the folder, as given
    bool folder = false;
    std::string baseFolder;              // relative paths in cells resolve here
    std::vector<std::string> headings;   // CSV only
    std::vector<BatchJob> jobs;          // in file order; blank records left out
};

// Reads a CSV job list or lists a folder's pictures (sorted by name, hidden
// files left out). Needs no GL: a job list that cannot be read fails before
// anything is set up.
Failure readJobList(const std::string& path, JobList& list);

// Renders the rows of the shard `options` names. A row failing gives
// ExitSomeRowsFailed after the others have run; a job list that no row can
// use (a heading naming no part, no model to dress) fails before any render.
Failure runBatch(render::Renderer& renderer, const Options& options, const JobList& list);

// `text` as a JSON string literal, quotes included; bytes that are not UTF-8
// become U+FFFD so the document stays valid.
std::string jsonString(const std::string& text);

}  // namespace cli
