// Record matching: whether the user record last read from USERS.BBS
// satisfies a list of selection criteria. It tests the stored image in the
// UserRecord buffer (texts as stored, yes/no fields and flags as bits,
// numbers as 16-bit words), never the WorkRecord.
#pragma once

#include "core/critlist.h"
#include "core/record.h"

#include <cstdint>

// Compares the condition's field of the record with its value (or number)
// by the field's comparison: -2 contained, -1 less (or differs), 0 equal,
// 1 greater, 2 not contained.
std::int16_t crit_compare_field(const UserRecord& rec, const Criterion& c);

// Whether an operator is true for a comparison code.
bool crit_op_true(std::int16_t op, std::int16_t code);

// True when the UserRecord buffer's record satisfies the list. The chain
// groups from the right (P and Q or R is P and (Q or R)) and stops at the
// condition that decides it. An empty list matches every record, so callers
// may pass crit_filter as it stands.
bool crit_match_record(CriteriaList list);
// The same against any record image.
bool crit_match(const UserRecord& rec, CriteriaList list);

// A condition on the record's number in the file rather than on a field
// (zoltadm's Record): its number is the value. crit_match finds no field in
// it and never takes it as true; crit_match_numbered compares it with the
// record's number n as a number field is compared.
constexpr std::int16_t CRIT_FIELD_RECORD = REC_FIELDS;
bool crit_match_numbered(const UserRecord& rec, std::uint32_t n, CriteriaList list);
