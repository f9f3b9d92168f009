// Merging a record that two programs changed at once: the editor's save
// beside a running board. The editor keeps the image the record had when it
// opened it (the base); at the save it reads the record again (theirs, what
// the board left there) and puts its own changes (ours) on top of it, item
// by item: the 59 fields of the field table, the attribute byte's unnamed
// bit 7, and bytes 150 to 157, which the program keeps as found.
//
// What only the board changed keeps the board's value; what only the
// editor changed takes the editor's; what both changed to the same value is
// no conflict. What both changed to different values is a conflict, which
// the caller must settle with the operator: the merged record keeps the
// board's value there until then.
//
// Pure functions on record images: no file, no screen.
#pragma once

#include "core/record.h"

#include <bitset>

// The items a merge compares: the fields by their index (0 to 58), then
// these two.
constexpr int MERGE_ATTR_BIT7 = REC_FIELDS;
constexpr int MERGE_RESERVED = REC_FIELDS + 1;
constexpr int MERGE_ITEMS = REC_FIELDS + 2;
using MergeItems = std::bitset<MERGE_ITEMS>;

// The item's name for the operator: the field's label (FieldLabels), or
// "AttrBit7" and "Bytes150-157".
const char* rec_item_label(int item);

// Whether the item holds the same value in both images. A text field
// compares by its stored text (the length byte, read no further than the
// field's capacity, and that many characters): bytes past the used length
// mean nothing. A yes/no field or a flag is its bit, a number its two bytes.
bool rec_item_equal(const UserRecord& a, const UserRecord& b, int item);
// Copies the item's bytes (a text field's whole span, length byte and
// capacity) or bit from one image into another.
void rec_item_copy(UserRecord& to, const UserRecord& from, int item);

struct RecMerge {
    // theirs, with every item only ours changed taken from ours. Where both
    // changed an item to different values it holds theirs.
    UserRecord merged;
    MergeItems conflicts;
    bool conflict() const { return conflicts.any(); }
};
RecMerge rec_merge(const UserRecord& base, const UserRecord& ours, const UserRecord& theirs);

// The merged record with ours' values in the conflicting items: the
// operator's answer "keep yours".
UserRecord rec_merge_keep_ours(const RecMerge& m, const UserRecord& ours);

// Whether two images are the same user for finding a record again after
// another program moved the users: the same Name and the same Password (as
// stored texts). A board changes counters, dates and times as a caller uses
// it; a user whose Name or Password another program changed meanwhile is not
// taken for the one the editor opened.
bool rec_same_user(const UserRecord& a, const UserRecord& b);
