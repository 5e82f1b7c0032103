// What the scene dump tells about the client's own views, beyond the engine's common keys, so
// that scripts and tests can read the table as a person sees it: a card row adds "cards" (the
// card bytes in row order), "raised" (the indexes of the raised cards) and "touch" (whether it
// takes touches).
//
//     tuk::InstallViewDumpKeys();                // once, before dumping
//     auto dump = engine::SceneDump::dumpRunningScene();
#pragma once

#include "engine/SceneDump.h"

namespace engine {
class Node;
}

namespace tuk {

// Installs the describer once per process; later calls do nothing.
void InstallViewDumpKeys();

// The keys of one node (nothing for a node that is no view of the client).
void DescribeViewNode(const engine::Node& node, engine::SceneDump::Json& out);

}  // namespace tuk
