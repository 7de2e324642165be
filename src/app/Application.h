#pragma once
// The program's entry: the start-up sequence up to the message loop.
namespace kv {
int runApplication(int argc, char** argv);
}
