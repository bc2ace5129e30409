#include "vor_diag/line_diff.hpp"

#include <string>

#include <dtl/dtl.hpp>

namespace vor_diag {

std::vector<std::string_view> split_keeping_newlines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (true) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, nl + 1 - start));
        start = nl + 1;
    }
}

std::vector<DiffRun> diff_lines(std::string_view old_text, std::string_view new_text) {
    auto old_lines = split_keeping_newlines(old_text);
    auto new_lines = split_keeping_newlines(new_text);
    // The diff library works on owned sequences.
    std::vector<std::string> a(old_lines.begin(), old_lines.end());
    std::vector<std::string> b(new_lines.begin(), new_lines.end());

    dtl::Diff<std::string, std::vector<std::string>> diff(a, b, /*deletesFirst=*/true);
    diff.compose();
    auto ses = diff.getSes().getSequence();

    std::vector<DiffRun> runs;
    std::size_t i = 0; // old lines consumed
    std::size_t j = 0; // new lines consumed
    std::size_t k = 0;
    while (k < ses.size()) {
        if (ses[k].second.type == dtl::SES_COMMON) {
            std::size_t count = 0;
            while (k < ses.size() && ses[k].second.type == dtl::SES_COMMON)
                ++count, ++k;
            runs.push_back({DiffRun::Kind::Equal, i, count, j, count});
            i += count;
            j += count;
            continue;
        }
        std::size_t deleted = 0, inserted = 0;
        while (k < ses.size() && ses[k].second.type != dtl::SES_COMMON) {
            if (ses[k].second.type == dtl::SES_DELETE)
                ++deleted;
            else
                ++inserted;
            ++k;
        }
        DiffRun::Kind kind = deleted == 0    ? DiffRun::Kind::Insert
                             : inserted == 0 ? DiffRun::Kind::Delete
                                             : DiffRun::Kind::Replace;
        runs.push_back({kind, i, deleted, j, inserted});
        i += deleted;
        j += inserted;
    }
    return runs;
}

} // namespace vor_diag
