#include "core/assign.h"

#include "core/nodelist.h"
#include "core/record.h"
#include "lib/input/txt.h"

#include <cstring>

namespace {

// The length rec_pack stores for a text as rec_unpack left it: the stored
// characters up to a terminator within the length (a length byte above the
// capacity read as the capacity), without the blanks at the end. The
// characters themselves stay where they are.
std::uint8_t repacked_length(const std::uint8_t* stored, std::size_t capacity)
{
    std::size_t length = stored[0] > capacity ? capacity : stored[0];
    const char* chars = reinterpret_cast<const char*>(stored + 1);
    if (const void* end = std::memchr(chars, '\0', length))
        length = static_cast<std::size_t>(static_cast<const char*>(end) - chars);
    while (length > 0 && txt_is_space(chars[length - 1]))
        --length;
    return static_cast<std::uint8_t>(length);
}

// A text value stored as rec_set_field and rec_pack store it: at most the
// capacity's characters up to its terminator, without the blanks at the
// end. The bytes of the field past the new length keep what they held.
void store_text(std::uint8_t* stored, std::size_t capacity, const char* value)
{
    std::size_t length = strnlen(value, capacity);
    while (length > 0 && txt_is_space(value[length - 1]))
        --length;
    stored[0] = static_cast<std::uint8_t>(length);
    std::memcpy(stored + 1, value, length);
}

// A number value as rec_set_field cuts it to its five places and rec_pack
// reads it.
std::uint16_t number_value(const char* value)
{
    char text[REC_NUMBER_TEXT + 1];
    const std::size_t length = strnlen(value, REC_NUMBER_TEXT);
    std::memcpy(text, value, length);
    text[length] = '\0';
    return rec_parse_number(text);
}

void set_bit(std::uint8_t& byte, unsigned bit, bool set)
{
    byte = static_cast<std::uint8_t>((byte & ~(1u << bit)) | (set ? 1u << bit : 0u));
}

} // namespace

void grp_apply_updates(UpdateList list)
{
    // The bits and numbers are set as the items come. A text is stored once,
    // from the last item for it: an earlier, longer value would otherwise
    // leave its characters past the later one's length, where the round
    // trip keeps what the record held.
    const char* texts[REC_TEXT_FIELDS] = {};
    for (const UpdateItem* item = list; item != nullptr; item = item->next) {
        const int field = item->field;
        if (field < 0 || field >= REC_FIELDS)
            continue;
        if (field < FLD_DELETED)
            texts[field] = item->value;
        else if (field < FLD_FLAG_A1)
            set_bit(user_rec.attr(), static_cast<unsigned>(field - FLD_DELETED), item->value[0] == 'Y');
        else if (field < FLD_CREDIT) {
            const int bit = field - FLD_FLAG_A1;
            set_bit(user_rec.flags()[bit / 8], static_cast<unsigned>(bit % 8), item->value[0] == '1');
        } else
            user_rec.set_number(field - FLD_CREDIT, number_value(item->value));
    }
    // Every text, changed or not, ends as the unpacking and packing would
    // leave it.
    for (int f = 0; f < REC_TEXT_FIELDS; ++f) {
        std::uint8_t* stored = user_rec.text(f);
        const std::size_t capacity = rec_text_layout[static_cast<std::size_t>(f)].capacity;
        if (texts[f] != nullptr)
            store_text(stored, capacity, texts[f]);
        else
            stored[0] = repacked_length(stored, capacity);
    }
}

UpdateItem* grp_append_update(UpdateList* list, const UpdateItem* item)
{
    return grp_append_node(list, *item);
}

void grp_free_updates(UpdateList* list) { grp_free_nodes(list); }
