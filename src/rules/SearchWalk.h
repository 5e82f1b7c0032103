// The play search as a walk over sorted copies of the hand: it sorts, splits and takes cards out
// as the candidate list is built, and so answers for any bytes, repeated ones and bytes outside
// the pack included. GameLogic::SearchCandidates gives a hand of distinct pack cards to a search
// on a mask of the cards it holds instead, and every other hand to this one; both build the same
// list, which the rules tests check on seeded hands of every size.
#pragma once

#include "rules/GameLogic.h"

namespace tuk {

void SearchCandidatesByWalk(const CardVector& prevCards, const CardVector& handCards,
                            CandidateList& candidates);

}  // namespace tuk
