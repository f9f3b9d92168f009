// The web view's HTML: server-rendered pages that work without JavaScript
// (the page carries none), every stored text turned from code page 437 into
// UTF-8 and escaped for HTML, so that a name holding "<script>" shows as
// that text. The style sheet is the program's own, served from memory.
#pragma once

#include "adm/serve/userview.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The style sheet of every page (/style.css).
extern const std::string_view WEB_STYLE;

// A UTF-8 text escaped for HTML, inside an element or an attribute's quotes.
void web_escape(std::string& out, std::string_view utf8);
// A code page 437 text of the user file as HTML: its glyphs, escaped.
void web_escape_cp437(std::string& out, std::string_view cp437);
// A text as one value of a URL's query.
std::string web_url_encoded(std::string_view text);

// The start of a page, its title escaped, up to the opening of its main part;
// and its end.
std::string web_page_start(std::string_view title, std::string_view active);
void web_page_end(std::string& out);

// What / shows: the search, the sort, the page (from 1) and what they found.
struct WebListView {
    std::string search; // the search box's text, UTF-8 as given
    std::string error; // why the search or the sort is wrong, or empty
    std::vector<AdmSortKey> sort{AdmSortKey{-1, false}};
    std::size_t page = 1;
    std::size_t users = 0; // records in the file
    const std::vector<AdmNumbered>* rows = nullptr; // the matches, sorted
};
constexpr std::size_t WEB_PAGE_ROWS = 100;
// The columns of /, those of zoltadm list after the record number.
extern const std::vector<int> WEB_LIST_FIELDS;
std::string web_list_page(const WebListView& view);

// /user/REC: every field, yes/no fields and flags in words.
std::string web_user_page(std::uint32_t n, const UserRecord& rec, std::size_t users);

// A page of its own for an error (404, 401 ...): the status and a message.
std::string web_error_page(int status, std::string_view message);
