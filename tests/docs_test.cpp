// The documents hold: the code of the host guide and of the document on
// testing a host is the example host's, which the suite builds and runs;
// the guide's picture of the rectangles is the one its program draws now;
// the environment the virtual display reads is described once, for every
// variable it reads; and every link of the README and the documents leads
// to a file installed with them, and to a heading there.
#include <ctype.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "demo_run.h"
#include "pictures.h"

namespace {

const std::string SOURCE = ZEL_SOURCE_DIR;

std::string ReadAll(const std::string &path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::string Trimmed(const std::string &line) {
    const size_t first = line.find_first_not_of(" \t");
    return first == std::string::npos ? "" : line.substr(first, line.find_last_not_of(" \t") + 1 - first);
}

// Lines as code compares them: indentation and blank lines aside.
std::vector<std::string> CodeLines(const std::vector<std::string> &lines) {
    std::vector<std::string> code;
    for (const std::string &line : lines) {
        if (!Trimmed(line).empty()) {
            code.push_back(Trimmed(line));
        }
    }
    return code;
}

struct Fence {
    size_t line;                    // where it opens, from 1
    std::string language;           // what follows the opening ```
    std::vector<std::string> lines; // between the fences
};

std::vector<Fence> Fences(const std::vector<std::string> &lines) {
    std::vector<Fence> fences;
    Fence *open = nullptr;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string line = Trimmed(lines[i]);
        if (line.rfind("```", 0) == 0) {
            if (open == nullptr) {
                fences.push_back(Fence{i + 1, line.substr(3), {}});
                open = &fences.back();
            } else {
                open = nullptr;
            }
        } else if (open != nullptr) {
            open->lines.push_back(lines[i]);
        }
    }
    return fences;
}

// Where want's lines follow each other in code, from at on; npos when they
// do not.
size_t Find(const std::vector<std::string> &code, const std::vector<std::string> &want, size_t at) {
    for (size_t i = at; i + want.size() <= code.size(); ++i) {
        if (std::equal(want.begin(), want.end(), code.begin() + static_cast<ptrdiff_t>(i))) {
            return i;
        }
    }
    return std::string::npos;
}

// Every C fragment of the guide, and of the document on testing a host, is
// the example's code as it stands: runs of its lines, in its order, where a
// line "..." leaves some out.
TEST(HostGuide, ItsCodeIsTheExampleHosts) {
    const std::vector<std::string> example = CodeLines(Lines(ReadAll(SOURCE + "/examples/host.c")));
    ASSERT_FALSE(example.empty());
    std::map<std::string, int> fragments;
    for (const char *document : {"docs/host-guide.md", "docs/testing-a-host.md"}) {
        for (const Fence &fence : Fences(Lines(ReadAll(SOURCE + "/" + std::string(document))))) {
            if (fence.language != "c") {
                continue;
            }
            ++fragments[document];
            std::vector<std::vector<std::string>> runs(1);
            for (const std::string &line : CodeLines(fence.lines)) {
                if (line == "...") {
                    runs.emplace_back();
                } else {
                    runs.back().push_back(line);
                }
            }
            size_t at = 0;
            for (const std::vector<std::string> &run : runs) {
                const size_t found = run.empty() ? at : Find(example, run, at);
                ASSERT_NE(found, std::string::npos)
                    << document << ":" << fence.line << ": the fragment is not examples/host.c's code, from \""
                    << run.front() << "\"";
                at = found + run.size();
            }
        }
    }
    EXPECT_GT(fragments["docs/host-guide.md"], 5) << "the guide's C fragments, in ```c fences";
    EXPECT_GT(fragments["docs/testing-a-host.md"], 0) << "the escape responder's installation, in a ```c fence";
}

// The table entries a text names, each once, in the order it first names
// them: a word of text that is an entry's name, or with code, an entry
// called through a table ("->SetPlacement(").
std::vector<std::string> EntriesIn(const std::string &text, const std::set<std::string> &entries, bool code) {
    std::vector<std::string> named;
    for (size_t at = 0; at < text.size();) {
        const size_t start = text.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ", at);
        if (start == std::string::npos) {
            break;
        }
        size_t end = start;
        while (end < text.size() && isalnum(static_cast<unsigned char>(text[end]))) {
            ++end;
        }
        const std::string word = text.substr(start, end - start);
        const bool called =
            start >= 2 && text.compare(start - 2, 2, "->") == 0 && end < text.size() && text[end] == '(';
        const bool whole = start == 0 || !isalnum(static_cast<unsigned char>(text[start - 1]));
        if (entries.count(word) != 0 && whole && (called || !code) &&
            std::find(named.begin(), named.end(), word) == named.end()) {
            named.push_back(word);
        }
        at = end;
    }
    return named;
}

// The header's typical session is the guide's: the entries its paragraph
// names come in the order the guide's session first calls them, so that a
// host that follows the header places the overlay and starts the engine.
TEST(HostGuide, TheHeadersTypicalSessionIsTheGuides) {
    const std::string header = ReadAll(SOURCE + "/include/driver_api.h");
    std::set<std::string> entries;
    for (size_t at = header.find("(ZEL_CALL *"); at != std::string::npos; at = header.find("(ZEL_CALL *", at + 1)) {
        const size_t from = at + 11;
        entries.insert(header.substr(from, header.find(')', from) - from));
    }
    entries.erase("ZelDriverProcFn"); // the export's type, no entry
    ASSERT_EQ(entries.size(), 20u) << "the entries of the two tables";
    const size_t from = header.find(" * A typical session");
    ASSERT_NE(from, std::string::npos);
    const std::vector<std::string> told =
        EntriesIn(header.substr(from, header.find("\n *\n", from) - from), entries, false);

    const std::string guide = ReadAll(SOURCE + "/docs/host-guide.md");
    const size_t session = guide.find("\n## The session, from open to close\n");
    ASSERT_NE(session, std::string::npos);
    std::string code;
    const std::vector<std::string> lines = Lines(guide.substr(session, guide.find("\n## ", session + 1) - session));
    for (const Fence &fence : Fences(lines)) {
        for (const std::string &line : fence.lines) {
            code += line + "\n";
        }
    }
    const std::vector<std::string> called = EntriesIn(code, entries, true);
    EXPECT_GE(called.size(), 8u);
    EXPECT_EQ(told, called) << "the header's typical session, and the order the guide's session calls the entries";
}

TEST(HostGuide, ThePictureOfTheRectanglesIsTheOneItsProgramDraws) {
    const std::string drawn = testing::TempDir() + "zel_rectangles.png";
    const ShellRun run = RunShell(std::string(ZEL_RECTANGLES_PICTURE_PATH) + " " + drawn + " 2>&1");
    ASSERT_EQ(run.status, 0) << run.output;
    vd::Picture now, committed;
    std::string error;
    ASSERT_TRUE(vd::ReadPng(drawn, now, &error)) << error;
    ASSERT_TRUE(vd::ReadPng(SOURCE + "/docs/rectangles.png", committed, &error)) << error;
    EXPECT_TRUE(SamePicture(committed, now))
        << "docs/rectangles.png is not what tests/docs/rectangles_picture.c draws now; write it again with "
           "build/tests/zel_rectangles_picture docs/rectangles.png";
    remove(drawn.c_str());
}

// The names of the variables of the environment in text: ZEL_VD_ and
// capitals and digits, as far as they go.
std::set<std::string> VariablesIn(const std::string &text) {
    std::set<std::string> names;
    for (size_t at = text.find("ZEL_VD_"); at != std::string::npos; at = text.find("ZEL_VD_", at + 1)) {
        const size_t end = text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_", at + 7);
        names.insert(text.substr(at, end - at));
    }
    return names;
}

std::string Listed(const std::set<std::string> &names) {
    std::string text;
    for (const std::string &name : names) {
        text += " " + name;
    }
    return text;
}

// The environment the virtual display reads is described in one place, the
// table of the document on testing a host: every variable the display
// reads has its row there and no other, and the header that points to the
// table names the same.
TEST(Documents, TheEnvironmentIsDescribedOnceForEveryVariableTheDisplayReads) {
    std::set<std::string> read;
    for (const auto &entry : std::filesystem::directory_iterator(SOURCE + "/src/virtual_display")) {
        const std::string text = ReadAll(entry.path().string());
        for (const std::string &name : VariablesIn(text)) {
            // Read by its name alone: the quoted name, as getenv takes it.
            if (text.find("\"" + name + "\"") != std::string::npos) {
                read.insert(name);
            }
        }
    }
    ASSERT_GE(read.size(), 5u) << Listed(read);

    const std::string document = ReadAll(SOURCE + "/docs/testing-a-host.md");
    const size_t table = document.find("\n## The environment, for a host that is not changed\n");
    ASSERT_NE(table, std::string::npos);
    std::set<std::string> described;
    const std::vector<std::string> lines = Lines(document.substr(table + 1));
    for (size_t i = 1; i < lines.size() && lines[i].rfind("## ", 0) != 0; ++i) {
        if (lines[i].rfind("| `ZEL_VD_", 0) == 0) {
            const std::set<std::string> row = VariablesIn(lines[i].substr(0, lines[i].find('`', 3)));
            described.insert(row.begin(), row.end());
        }
    }
    EXPECT_EQ(Listed(described), Listed(read))
        << "the rows of the document's table, and the variables the display reads";

    const std::string header = ReadAll(SOURCE + "/include/virtual_display.h");
    const size_t from = header.find("Without a change to a host, the environment");
    const size_t to = header.find("under \"The environment\"", from);
    ASSERT_NE(to, std::string::npos) << "virtual_display.h points to the document's table";
    EXPECT_EQ(Listed(VariablesIn(header.substr(from, to - from))), Listed(read))
        << "the variables virtual_display.h names, and those the display reads";
}

// A heading's anchor as the forges make it: lower case, spaces to hyphens,
// punctuation gone; a repeated one numbered.
std::set<std::string> Anchors(const std::string &path) {
    std::set<std::string> anchors;
    bool fenced = false;
    for (const std::string &line : Lines(ReadAll(path))) {
        if (Trimmed(line).rfind("```", 0) == 0) {
            fenced = !fenced;
        }
        if (fenced || line.empty() || line[0] != '#') {
            continue;
        }
        std::string slug;
        for (const char c : line.substr(line.find_first_not_of('#'))) {
            const unsigned char u = static_cast<unsigned char>(c);
            if (isalnum(u) || c == '-' || c == '_' || u >= 0x80) {
                slug += static_cast<char>(tolower(u));
            } else if (c == ' ') {
                slug += '-';
            }
        }
        slug = slug.substr(slug.find_first_not_of('-') == std::string::npos ? 0 : slug.find_first_not_of('-'));
        std::string unique = slug;
        for (int n = 1; anchors.count(unique) != 0; ++n) {
            unique = slug + "-" + std::to_string(n);
        }
        anchors.insert(unique);
    }
    return anchors;
}

// The folders of the documents, as the install lays them out too.
bool Documented(const std::string &relative) {
    return relative == "README.md" || relative == "CHANGELOG.md" || relative.rfind("docs/", 0) == 0 ||
           relative == "examples/host.c" || relative == "examples/CMakeLists.txt";
}

// Resolves target against folder (both relative to the tree), or "" when
// it climbs out of it.
std::string Resolved(const std::string &folder, const std::string &target) {
    std::vector<std::string> parts;
    std::istringstream in(folder.empty() ? target : folder + "/" + target);
    for (std::string part; std::getline(in, part, '/');) {
        if (part == "..") {
            if (parts.empty()) {
                return "";
            }
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
    }
    std::string path;
    for (const std::string &part : parts) {
        path += (path.empty() ? "" : "/") + part;
    }
    return path;
}

// The targets of a line's links and pictures, "[text](target)", outside
// code spans.
std::vector<std::string> LinkTargets(const std::string &line) {
    std::string text;
    bool code = false;
    for (const char c : line) {
        code = c == '`' ? !code : code;
        text += code || c == '`' ? ' ' : c;
    }
    std::vector<std::string> targets;
    for (size_t at = text.find("]("); at != std::string::npos; at = text.find("](", at + 2)) {
        const size_t end = text.find_first_of(") ", at + 2);
        if (end != std::string::npos && text[end] == ')' && end > at + 2) {
            targets.push_back(text.substr(at + 2, end - at - 2));
        }
    }
    return targets;
}

TEST(Documents, TheirLinksLeadToInstalledFilesAndHeadings) {
    std::vector<std::string> documents = {"README.md", "CHANGELOG.md"};
    for (const auto &entry : std::filesystem::directory_iterator(SOURCE + "/docs")) {
        if (entry.path().extension() == ".md") {
            documents.push_back("docs/" + entry.path().filename().string());
        }
    }
    int links = 0;
    for (const std::string &document : documents) {
        const std::string folder =
            document.find('/') == std::string::npos ? "" : document.substr(0, document.rfind('/'));
        const std::vector<std::string> lines = Lines(ReadAll(SOURCE + "/" + std::string(document)));
        ASSERT_FALSE(lines.empty()) << document;
        bool fenced = false;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (Trimmed(lines[i]).rfind("```", 0) == 0) {
                fenced = !fenced;
            }
            if (fenced) {
                continue;
            }
            for (const std::string &target : LinkTargets(lines[i])) {
                if (target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0) {
                    continue;
                }
                ++links;
                SCOPED_TRACE(document + ":" + std::to_string(i + 1) + ": " + target);
                const size_t hash = target.find('#');
                const std::string file =
                    hash == 0 ? document : Resolved(folder, target.substr(0, std::min(hash, target.size())));
                ASSERT_FALSE(file.empty()) << "leads out of the tree";
                EXPECT_TRUE(Documented(file)) << file << " is not installed with the documents";
                ASSERT_TRUE(std::ifstream(SOURCE + "/" + file).good()) << file << " is not there";
                if (hash != std::string::npos) {
                    const std::set<std::string> anchors = Anchors(SOURCE + "/" + file);
                    EXPECT_EQ(anchors.count(target.substr(hash + 1)), 1u) << "no such heading in " << file;
                }
            }
        }
    }
    EXPECT_GT(links, 20);
}

} // namespace
