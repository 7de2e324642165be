#pragma once
// One input of the template reader's fuzzing: the bytes as a template, filled with a small
// report.  Shared by the fuzz target and by the test that replays the saved corpus.
#include <cstddef>
#include <cstdint>

namespace kvtest {
// Returns normally for any input; aborts when a filled workbook cannot be read back.
void fuzzTemplateReader(const uint8_t* data, size_t size);
}
