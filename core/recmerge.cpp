/*
 * Works out a three-way merge of user records, passing item numbers to two primitives that test
 * and copy one item. Both primitives pick the storage form by the same chain of range tests,
 * ending in the 16-bit numbers, so a new kind of item needs a branch in each. The merge applies
 * them to the images it is given and does not touch the shared user_rec or work_rec.
 */
#include "core/recmerge.h"

#include <cstring>

namespace {

constexpr int FIRST_YESNO = FLD_DELETED;
constexpr int FIRST_FLAG = FLD_FLAG_A1;
constexpr std::uint8_t ATTR_BIT7 = 0x80;

// The byte and the bit of a flag field (14 to 45): eight to a byte, flag 1
// in bit 0.
std::size_t flag_byte(int field) { return UR_FLAGS + static_cast<std::size_t>((field - FIRST_FLAG) / 8); }
// Field 23 is nine past the first flag, so it is byte 1 of the flags under mask 0x02.
std::uint8_t flag_bit(int field) { return static_cast<std::uint8_t>(1u << ((field - FIRST_FLAG) % 8)); }

std::size_t number_at(int field) { return UR_NUMBERS + 2 * static_cast<std::size_t>(field - FLD_CREDIT); }

bool bit_equal(std::uint8_t a, std::uint8_t b, std::uint8_t mask) { return ((a ^ b) & mask) == 0; }

void copy_bit(std::uint8_t& to, std::uint8_t from, std::uint8_t mask)
{
    // The bits outside mask stay, as other items share the byte: 0xF0 taking mask 0x01 from 0x0F
    // becomes 0xF1.
    to = static_cast<std::uint8_t>((to & ~mask) | (from & mask));
}

// Bit 7 needs its own mask because rec_yesno_mask gives 0 for it, and under a zero mask two bytes
// always compare equal and a copy changes nothing.
std::uint8_t item_mask(int item) { return item == MERGE_ATTR_BIT7 ? ATTR_BIT7 : rec_yesno_mask(item); }

bool is_attr_bit(int item) { return item == MERGE_ATTR_BIT7 || (item >= FIRST_YESNO && item < FIRST_FLAG); }
bool is_flag(int item) { return item >= FIRST_FLAG && item <= FLD_FLAG_D8; }

} // namespace

const char* rec_item_label(int item)
{
    if (item == MERGE_ATTR_BIT7)
        return "AttrBit7";
    if (item == MERGE_RESERVED)
        return "Bytes150-157";
    return FieldLabels[static_cast<std::size_t>(item)];
}

bool rec_item_equal(const UserRecord& a, const UserRecord& b, int item)
{
    if (item < REC_TEXT_FIELDS) {
        // By the used length, as rec_unpack reads it.
        std::size_t len_a = 0;
        std::size_t len_b = 0;
        const char* text_a = rec_stored_text(a, item, &len_a);
        const char* text_b = rec_stored_text(b, item, &len_b);
        // Lengths come first, so memcmp stays within both texts. The match is exact: case and
        // trailing blanks count.
        return len_a == len_b && std::memcmp(text_a, text_b, len_a) == 0;
    }
    if (is_attr_bit(item))
        return bit_equal(a.attr(), b.attr(), item_mask(item));
    if (is_flag(item))
        return bit_equal(a.bytes[flag_byte(item)], b.bytes[flag_byte(item)], flag_bit(item));
    if (item == MERGE_RESERVED)
        return std::memcmp(a.bytes + UR_RESERVED, b.bytes + UR_RESERVED, UR_RESERVED_SIZE) == 0;
    // Reached only by numbers: the reserved item must be caught above, or number_at would turn it
    // into an offset past them.
    return std::memcmp(a.bytes + number_at(item), b.bytes + number_at(item), 2) == 0;
}

void rec_item_copy(UserRecord& to, const UserRecord& from, int item)
{
    if (item < REC_TEXT_FIELDS) {
        const std::size_t span = 1 + rec_text_layout[static_cast<std::size_t>(item)].capacity;
        std::memcpy(to.text(item), from.text(item), span);
    } else if (is_attr_bit(item)) {
        copy_bit(to.attr(), from.attr(), item_mask(item));
    } else if (is_flag(item)) {
        copy_bit(to.bytes[flag_byte(item)], from.bytes[flag_byte(item)], flag_bit(item));
    } else if (item == MERGE_RESERVED) {
        std::memcpy(to.bytes + UR_RESERVED, from.bytes + UR_RESERVED, UR_RESERVED_SIZE);
    } else {
        std::memcpy(to.bytes + number_at(item), from.bytes + number_at(item), 2);
    }
}

RecMerge rec_merge(const UserRecord& base, const UserRecord& ours, const UserRecord& theirs)
{
    // Built on theirs, so that every byte the editor did not change is the
    // board's, bytes past a text's used length too.
    RecMerge m{theirs, {}};
    for (int item = 0; item < MERGE_ITEMS; ++item) {
        if (rec_item_equal(ours, base, item) || rec_item_equal(ours, theirs, item))
            continue;
        // With base 10 and theirs 10, ours 15 is taken; with theirs 12, the item is marked and 12
        // stays.
        if (rec_item_equal(theirs, base, item))
            rec_item_copy(m.merged, ours, item);
        else
            m.conflicts.set(static_cast<std::size_t>(item));
    }
    return m;
}

// ours must be the image that m was merged from, since only the conflicting items are copied here.
UserRecord rec_merge_keep_ours(const RecMerge& m, const UserRecord& ours)
{
    UserRecord r = m.merged;
    for (int item = 0; item < MERGE_ITEMS; ++item)
        if (m.conflicts.test(static_cast<std::size_t>(item)))
            rec_item_copy(r, ours, item);
    return r;
}

bool rec_same_user(const UserRecord& a, const UserRecord& b)
{
    // Two records with equal Name and Password, empty ones included, cannot be told apart by this.
    return rec_item_equal(a, b, FLD_NAME) && rec_item_equal(a, b, FLD_PASSWORD);
}
