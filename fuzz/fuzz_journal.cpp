// Fuzz target: any bytes as the change journal ZOLT.JNL (core/journal.h).
//
// The reader never fails: what is not a whole, sound frame is a torn end
// or damage. It checks what the undo and the settling rely on: the changes
// come in ascending order of their ids, each once, each with its beginning
// and none below the ids the limit dropped; every unit change is a known
// unit with both sides of its width; a damage point and the end of the last
// whole frame lie inside the input; the input cut at that end reads as the
// same changes, not torn; the settling's first look (the beginnings and
// ends alone) finds the same changes and ends; and every piece of every unit compares equal to
// itself and has a label.
#include "core/journal.h"
#include "core/jrnundo.h"
#include "fuzz/entries.h"
#include "fuzz/support.h"

namespace {

void require(bool ok, const char* what) { fuzz_require(ok, "fuzz_journal", what); }

void check_change(const JrnChange& c)
{
    require(c.has_begin, "a change without its beginning");
    for (const JrnRecordChange& r : c.records)
        for (const JrnUnitChange& u : r.units) {
            require(u.unit < JRN_UNITS, "an unknown unit");
            const JrnUnit w = jrn_unit(u.unit);
            require(u.before.size() == w.size && u.after.size() == w.size, "a unit of the wrong width");
            for (int piece = 0; piece < jrn_pieces(u.unit); ++piece) {
                require(jrn_piece_equal(u.unit, piece, u.before, u.before), "a piece unequal to itself");
                require(!jrn_piece_label(u.unit, piece).empty(), "a piece without a label");
                jrn_piece_value(u.unit, piece, u.after);
            }
        }
    require(c.record_count() == c.records.size() + c.added.size() + c.removed.size(), "the count of records");
}

bool same_changes(const JrnLog& a, const JrnLog& b)
{
    if (a.changes.size() != b.changes.size() || a.first_id != b.first_id)
        return false;
    for (std::size_t i = 0; i < a.changes.size(); ++i) {
        const JrnChange& x = a.changes[i];
        const JrnChange& y = b.changes[i];
        if (x.id != y.id || x.status != y.status || x.command != y.command
            || x.records.size() != y.records.size() || x.added.size() != y.added.size()
            || x.removed.size() != y.removed.size() || x.kept != y.kept)
            return false;
    }
    return true;
}

} // namespace

int fuzz_journal(const std::uint8_t* data, std::size_t size)
{
    const JrnLog log = jrn_parse(data, size);
    require(log.size == size, "the size");
    require(log.good_end <= size, "the end of the last frame past the input");
    require(!log.damaged || log.damage_at < size, "damage past the input");
    require(log.good_end == size || log.torn || log.damaged, "bytes left over without a word");
    for (std::size_t i = 0; i < log.changes.size(); ++i) {
        check_change(log.changes[i]);
        require(log.changes[i].id >= log.first_id, "a dropped change read");
        require(i == 0 || log.changes[i - 1].id < log.changes[i].id, "changes out of order or twice");
        require(log.find(log.changes[i].id) == &log.changes[i], "a change not found by its id");
        require(log.changes[i].id <= log.high_id, "an id above the highest");
    }
    if (!log.damaged) {
        // The settling's first look finds the same changes and ends.
        const JrnLog heads = jrn_parse(data, size, true);
        require(heads.changes.size() == log.changes.size(), "the first look finds other changes");
        for (std::size_t i = 0; i < heads.changes.size() && i < log.changes.size(); ++i)
            require(
                heads.changes[i].id == log.changes[i].id && heads.changes[i].status == log.changes[i].status,
                "the first look finds another end");
        const JrnLog cut = jrn_parse(data, static_cast<std::size_t>(log.good_end));
        require(!cut.torn && !cut.damaged, "the whole frames read as torn or damaged");
        require(same_changes(cut, log), "the whole frames read as other changes");
    }
    return 0;
}
