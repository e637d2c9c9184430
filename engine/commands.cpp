// SPDX-License-Identifier: BSD-3-Clause
// The texts made from the command table of engine/commands.h.
#include "commands.h"

#include "interface.h"

namespace engine::request {

// Looks up rows of kCommands by exact name, an alias included, and composes the call forms, usage
// and bad-input texts from the same rows.
const CommandInfo* findCommand(const std::string& name) {
  for (const CommandInfo& c : kCommands)
    if (name == c.name) return &c;
  return nullptr;
}

std::string walkersText(Walkers walkers) {
  if (walkers == kEveryWalker) return "every";
  std::string text;
  for (const WalkerKindInfo& k : kWalkerKinds)
    if (walkers & bitOf(k.kind)) text += (text.empty() ? "" : ", ") + std::string(k.name);
  return text;
}

std::string callForm(const CommandInfo& c) {
  std::string walker = "kind";
  // A restricted command shows its first walker in the order of kWalkerKinds, quoted as a literal;
  // otherwise the bare word kind stands as a placeholder.
  if (c.walkers != kEveryWalker)
    for (const WalkerKindInfo& k : kWalkerKinds)
      if (c.walkers & bitOf(k.kind)) {
        walker = std::string("'") + k.name + "'";
        break;
      }
  const std::string inputs = inputCount(c) > 0 ? std::string(c.inputs) + ", " : "";
  return std::string("tavik_walk('") + c.name + "', " + walker + ", params, " + inputs + "opts)";
}

std::string commandList() {
  std::size_t listed = 0;
  // Counted beforehand because the loop below must know which entry is last: with three listed
  // rows, k = 2 gives 2 + 1 == 3 and so " or ".
  for (const CommandInfo& c : kCommands) listed += c.listed;
  std::string list;
  std::size_t k = 0;
  for (const CommandInfo& c : kCommands) {
    if (!c.listed) continue;
    list += (k == 0 ? "" : k + 1 == listed ? " or " : ", ") + std::string("'") + c.name + "'";
    ++k;
  }
  return list;
}

std::string usage() {
  return "usage: r = tavik_walk(command, kind, params, ..., opts) with command " + commandList() +
         " and kind " + kindList() + "; see help tavik_walk";
}

std::string badInput(const CommandInfo& c, const char* detail) {
  // A null phrase, as in the terrain row, falls back to the command's name.
  return std::string("bad input to the ") + (c.phrase != nullptr ? c.phrase : c.name) + ": " +
         detail;
}

}  // namespace engine::request
