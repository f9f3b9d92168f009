// Names for the cases of parameterized tests, so that a test's name says
// what its case is instead of a bare index:
//
//   void PrintTo(const AbortCase& c, std::ostream* os) { *os << c.what; }
//   INSTANTIATE_TEST_SUITE_P(Keys, CriteriaAbort, ValuesIn(cases), NameFromPrint{});
//
// gives CriteriaAbort.LeavesNoFilter/EscAtTheFirstField for the case whose
// text is "Esc at the first field".
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

// The words of a text as one name a test can carry: each word begins in
// upper case and everything but letters and digits goes; two numbers that
// stood apart keep an underscore between them. "Empty" for a text without a
// letter or digit.
std::string case_name(std::string_view words);

// A name generator that names each case by what PrintTo shows of it.
struct NameFromPrint {
    template <typename T> std::string operator()(const testing::TestParamInfo<T>& info) const
    {
        return case_name(testing::PrintToString(info.param));
    }
};
