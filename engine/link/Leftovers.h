#pragma once
// What an interrupted act of this program leaves in a folder, and the one rule every command that
// changes game folders applies to it before anything else there: a name in a reserved form is a
// hint, never proof. A name goes only where what it holds proves to be the program's own, asked at
// that moment:
//  - an extra name of a file that has a name besides the reserved ones in the folder: nothing is lost;
//  - "~tandemir+NAME" (a new file made for NAME) where NAME is missing and a keeper beside it holds a
//    file of its size: the act was cut after NAME was moved aside, and the new file takes the name;
//  - every name of one file, all reserved, one of them a keeper: the file a replacement checked
//    and was replacing;
//  - a name taken for a removal ("~tandemir-" and 16 hex digits and "!") that holds the very file
//    whose index its digits give: the removal had proved it may go before it took the name;
//  - "~tandemir+ID+NAME" alone (ID: the index of the file NAME held when the act checked it), where
//    it holds that very file and NAME a file of its size (the act was replacing it, as the rules
//    allow), or where NAME still holds the file ID and its bytes are NAME's first ones (a copy of it,
//    whole or cut short): nothing that NAME does not hold is lost;
//  - "~tandemir+NAME" alone, the form earlier versions left, where its bytes are NAME's first ones (a
//    copy, whole or cut short); its size alone proves nothing.
// Anything else stays where it is and is told: somebody's file that merely looks reserved.
#include <string>
#include <vector>

#include "engine/fs/GameFolders.h"
#include "engine/link/LinkObserver.h"

namespace tandemir {

// `names`: the names in `folder` that have a reserved form. `quiet`: what stays is not told (a folder
// a run meets as a target, told when it walks it as a source).
void cleanLeftovers(GameFolders& fs, const Path& folder, const std::vector<std::string>& names,
                    LinkObserver& observer, bool quiet);

}  // namespace tandemir
