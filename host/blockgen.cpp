// Derives a block set from the block declarations in translated sources:
// the declarations and key macros that blocks include (block_keys.h: KEY_x
// and CALLEE_x for the transfers and calls, CALLEE_MISSING_x, CALLEE_STEADY_x
// for callees that cannot change SS or DS, BLOCK_LOOPS_x for blocks with a
// loop), and the entry list, handler list and block_set object (block_set.cpp).
//
//   dovek3_blockgen SET_NAME OUTPUT_DIR SOURCE...
//
// Fails (exit 1) when a key is claimed twice, labels do not ascend, or a
// backward jump or LOOP reaches a plain LABEL instead of a LOOP_HEAD (such a
// loop would charge no checkpoint and could run without slice ends).

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct decl {
    uint16_t main_entry;
    int kind;  // 0 region, 1 single step, 2 dynamic, 3 dynamic single step
    std::vector<uint16_t> labels;
    std::string where;
};

const std::pair<const char*, int> kinds[] = {
    {"DYNAMIC_STEP_BLOCK", 3}, {"DYNAMIC_BLOCK", 2}, {"STEP_BLOCK", 1}, {"BLOCK", 0}};

bool parse_hex(const std::string& token, uint16_t* value) {
    if (token.empty() || token.size() > 4)
        return false;
    for (char c : token)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    *value = uint16_t(std::stoul(token, nullptr, 16));
    return true;
}

// The text with its comments blanked out (line breaks kept).
std::string without_comments(const std::string& text) {
    std::string out = text;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '"') {  // skip string literals
            for (++i; i < out.size() && out[i] != '"' && out[i] != '\n'; ++i)
                if (out[i] == '\\')
                    ++i;
        } else if (out.compare(i, 2, "//") == 0) {
            for (; i < out.size() && out[i] != '\n'; ++i)
                out[i] = ' ';
        } else if (out.compare(i, 2, "/*") == 0) {
            size_t end = out.find("*/", i + 2);
            end = end == std::string::npos ? out.size() : end + 2;
            for (; i < end; ++i)
                if (out[i] != '\n')
                    out[i] = ' ';
            --i;
        }
    }
    return out;
}

// One macro invocation NAME(args...): its top-level arguments, trimmed.
struct invocation {
    std::string name;
    std::vector<std::string> args;
    size_t at;  // offset of the name
};

std::string trimmed(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
        --b;
    return s.substr(a, b - a);
}

std::vector<invocation> invocations(const std::string& text) {
    std::vector<invocation> out;
    size_t pos = 0;
    while ((pos = text.find('(', pos)) != std::string::npos) {
        size_t start = pos;
        while (start > 0 && (std::isalnum(static_cast<unsigned char>(text[start - 1])) ||
                             text[start - 1] == '_'))
            --start;
        invocation inv{text.substr(start, pos - start), {}, start};
        int depth = 0;
        std::string arg;
        size_t i = pos + 1;
        for (; i < text.size(); ++i) {
            char c = text[i];
            if (c == '(')
                ++depth;
            if (c == ')' && depth-- == 0)
                break;
            if (c == ',' && depth == 0) {
                inv.args.push_back(trimmed(arg));
                arg.clear();
                continue;
            }
            arg += c;
        }
        inv.args.push_back(trimmed(arg));
        ++pos;
        if (!inv.name.empty())
            out.push_back(inv);
    }
    return out;
}

bool is_local_jump(const std::string& name) {
    if (name.size() >= 2 && name[0] == 'J' &&
        std::all_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
        return true;  // JMP, Jcc, JCXZ, JECXZ (the _OUT and _IND forms have an underscore)
    return name.compare(0, 4, "LOOP") == 0 &&
           std::all_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// The targets a call or transfer macro names: a callee into calls, and into
// transfers the target of a transfer and the return of CALL_OUT (which goes
// on in another block).
void add_references(const invocation& inv, std::set<uint16_t>* calls,
                    std::set<uint16_t>* transfers) {
    const std::string& name = inv.name;
    uint16_t v;
    if (name == "CALL" || name == "CALL_DATA" || name == "CALL_OUT") {
        if (parse_hex(inv.args[0], &v))
            calls->insert(v);
        if (name == "CALL_OUT" && inv.args.size() == 2 && parse_hex(inv.args[1], &v))
            transfers->insert(v);
    } else if (name == "TRANSFER" || name == "FALL_INTO" ||
               (name.size() > 4 && name.compare(name.size() - 4, 4, "_OUT") == 0)) {
        if (parse_hex(inv.args[0], &v))
            transfers->insert(v);
    }
}

// The kind of a block declaration, -1 for any other invocation.
int declared_kind(const invocation& inv) {
    for (const auto& [kind_name, kind] : kinds)
        if (inv.name == kind_name)
            return kind;
    return -1;
}

int line_of(const std::string& text, size_t at) {
    return 1 + int(std::count(text.begin(), text.begin() + long(at), '\n'));
}

// Every backward local jump must reach a loop head: the main entry or a
// LOOP_HEAD. Plain labels are LABEL and the return labels that the call
// macros place.
bool check_backward_jumps(const std::string& path, const std::string& text,
                          const std::vector<invocation>& invs, std::set<uint16_t>* looping) {
    bool ok = true;
    std::map<uint16_t, bool> seen;  // label -> is a loop head
    bool in_block = false;
    uint16_t block = 0;
    for (const invocation& inv : invs) {
        const std::string& name = inv.name;
        uint16_t v;
        if (declared_kind(inv) >= 0) {
            seen.clear();
            in_block = parse_hex(inv.args[0], &v);
            if (in_block)
                seen[v] = true, block = v;
        }
        if (!in_block)
            continue;
        if (name == "LABEL" && parse_hex(inv.args[0], &v))
            seen[v] = false;
        else if (name == "LOOP_HEAD" && parse_hex(inv.args[0], &v))
            seen[v] = true;
        else if ((name == "CALL" || name == "CALL_IND" || name == "CALLF_IND" ||
                  name == "CALL_DATA") &&
                 parse_hex(inv.args.back(), &v))
            seen.emplace(v, false);
        else if (is_local_jump(name) && parse_hex(inv.args[0], &v)) {
            auto it = seen.find(v);
            if (it != seen.end())
                looping->insert(block);  // a backward jump: the block has a loop
            if (it != seen.end() && !it->second) {
                std::fprintf(stderr,
                             "%s:%d: %s(%s) jumps back to a plain label: make %s a LOOP_HEAD\n",
                             path.c_str(), line_of(text, inv.at), name.c_str(),
                             inv.args[0].c_str(), inv.args[0].c_str());
                ok = false;
            }
        }
    }
    return ok;
}

// What a block can reach: its direct call and transfer targets, and whether
// it also goes where only run time knows (indirect calls and jumps).
struct reach {
    bool dynamic = false;
    bool indirect = false;
    std::set<uint16_t> targets;
};

void scan_reach(const std::vector<invocation>& invs, std::map<uint16_t, reach>* out) {
    reach* current = nullptr;
    for (const invocation& inv : invs) {
        const std::string& name = inv.name;
        if (int kind = declared_kind(inv); kind >= 0) {
            uint16_t v;
            current = parse_hex(inv.args[0], &v) ? &(*out)[v] : nullptr;
            if (current)
                current->dynamic = kind >= 2;
        }
        if (!current)
            continue;
        if (name == "CALL_IND" || name == "CALLF_IND" || name == "JMP_IND" ||
            name == "JMP_IND_TAIL" || name == "JMP_IND_PLAIN")
            current->indirect = true;
        else
            add_references(inv, &current->targets, &current->targets);
    }
}

bool scan_file(const std::string& path, std::vector<decl>* out, std::set<uint16_t>* calls,
               std::set<uint16_t>* transfers, std::map<uint16_t, reach>* reaches,
               std::set<uint16_t>* looping) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "blockgen: cannot read %s\n", path.c_str());
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = without_comments(ss.str());
    const std::vector<invocation> invs = invocations(text);
    for (const invocation& inv : invs)
        add_references(inv, calls, transfers);
    scan_reach(invs, reaches);
    bool ok = check_backward_jumps(path, text, invs, looping);
    size_t pos = 0;
    int line = 1;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos)
            eol = text.size();
        size_t start = pos;
        while (start < eol && (text[start] == ' ' || text[start] == '\t'))
            ++start;
        for (const auto& [name, kind] : kinds) {
            size_t n = std::char_traits<char>::length(name);
            if (text.compare(start, n, name) != 0 || start + n >= text.size() ||
                text[start + n] != '(')
                continue;
            size_t close = text.find(')', start + n);
            if (close == std::string::npos) {
                std::fprintf(stderr, "%s:%d: unterminated declaration\n", path.c_str(), line);
                return false;
            }
            std::string args = text.substr(start + n + 1, close - start - n - 1);
            decl d{0, kind, {}, path + ":" + std::to_string(line)};
            std::stringstream as(args);
            std::string token;
            bool first = true;
            while (std::getline(as, token, ',')) {
                token.erase(std::remove_if(token.begin(), token.end(),
                                           [](unsigned char c) { return std::isspace(c); }),
                            token.end());
                uint16_t v;
                if (!parse_hex(token, &v)) {
                    std::fprintf(stderr, "%s: bad address '%s'\n", d.where.c_str(), token.c_str());
                    ok = false;
                    break;
                }
                if (first)
                    d.main_entry = v;
                else
                    d.labels.push_back(v);
                first = false;
            }
            if ((kind & 1) && !d.labels.empty()) {
                std::fprintf(stderr, "%s: a single-step block has no labels\n", d.where.c_str());
                ok = false;
            }
            out->push_back(d);
            break;
        }
        pos = eol + 1;
        ++line;
    }
    return ok;
}

std::string hex4(uint16_t v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", v);
    return buf;
}

// The block's name as its source spells it (no leading zero added).
std::string name_of(uint16_t v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%X", v);
    return buf;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SET_NAME OUTPUT_DIR SOURCE...\n", argv[0]);
        return 2;
    }
    std::string set_name = argv[1];
    std::string out_dir = argv[2];
    std::vector<decl> decls;
    std::set<uint16_t> calls, transfers;
    std::map<uint16_t, reach> reaches;
    std::set<uint16_t> looping;
    bool ok = true;
    for (int i = 3; i < argc; ++i)
        ok = scan_file(argv[i], &decls, &calls, &transfers, &reaches, &looping) && ok;
    std::sort(decls.begin(), decls.end(),
              [](const decl& a, const decl& b) { return a.main_entry < b.main_entry; });

    struct entry {
        uint32_t key, value;
        size_t block;
    };
    std::vector<entry> entries;
    for (size_t h = 0; h < decls.size(); ++h) {
        const decl& d = decls[h];
        if (h > 0 && decls[h - 1].main_entry == d.main_entry) {
            std::fprintf(stderr, "%s: block %s declared twice (also %s)\n", d.where.c_str(),
                         hex4(d.main_entry).c_str(), decls[h - 1].where.c_str());
            ok = false;
        }
        for (size_t k = 0; k < d.labels.size(); ++k) {
            if (d.labels[k] == d.main_entry || (k > 0 && d.labels[k] <= d.labels[k - 1])) {
                std::fprintf(stderr, "%s: label %s of block %s out of order\n", d.where.c_str(),
                             hex4(d.labels[k]).c_str(), hex4(d.main_entry).c_str());
                ok = false;
            }
        }
        entries.push_back({0x578D0000u | d.main_entry, uint32_t(h) << 16, h});
        for (size_t k = 0; k < d.labels.size(); ++k)
            entries.push_back({0x578D0000u | d.labels[k], uint32_t(h) << 16 | uint32_t(k + 1), h});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const entry& a, const entry& b) { return a.key < b.key; });
    for (size_t i = 1; i < entries.size(); ++i)
        if (entries[i].key == entries[i - 1].key) {
            std::fprintf(stderr, "blockgen: key 578D:%s claimed by blocks %s and %s\n",
                         hex4(uint16_t(entries[i].key)).c_str(),
                         hex4(decls[entries[i - 1].block].main_entry).c_str(),
                         hex4(decls[entries[i].block].main_entry).c_str());
            ok = false;
        }
    if (!ok)
        return 1;

    std::ofstream h(out_dir + "/block_keys.h");
    h << "// Generated from the block declarations; do not edit.\n#pragma once\n"
         "#include \"host/cpu.h\"\n\n";
    for (const decl& d : decls)
        h << "block_status block_" << name_of(d.main_entry) << "(cpu_context*, uint32_t);\n";
    h << "\n";
    std::set<uint16_t> keys, mains;
    for (const entry& e : entries) {
        h << "#define KEY_" << name_of(uint16_t(e.key)) << " block_"
          << name_of(decls[e.block].main_entry) << ", " << (e.value & 0xFFFF) << "u\n";
        keys.insert(uint16_t(e.key));
    }
    h << "\n";
    // A block is steady when nothing it can reach changes SS or DS: no
    // dynamic-segment block, no indirect call or jump, no untranslated target.
    // A guarded caller tests the segments again only after an unsteady callee.
    std::map<uint16_t, uint16_t> owner;  // key -> main entry of its block
    for (const entry& e : entries)
        owner[uint16_t(e.key)] = decls[e.block].main_entry;
    std::map<uint16_t, bool> unsteady;
    for (const decl& d : decls) {
        const reach& r = reaches[d.main_entry];
        unsteady[d.main_entry] = r.dynamic || r.indirect;
        for (uint16_t t : r.targets)
            if (!owner.count(t))
                unsteady[d.main_entry] = true;
    }
    for (bool changed = true; changed;) {
        changed = false;
        for (const decl& d : decls) {
            if (unsteady[d.main_entry])
                continue;
            for (uint16_t t : reaches[d.main_entry].targets)
                if (unsteady[owner[t]]) {
                    unsteady[d.main_entry] = changed = true;
                    break;
                }
        }
    }
    for (const decl& d : decls) {
        h << "#define CALLEE_" << name_of(d.main_entry) << " block_" << name_of(d.main_entry)
          << "\n#define CALLEE_MISSING_" << name_of(d.main_entry) << " false\n#define CALLEE_STEADY_"
          << name_of(d.main_entry) << " " << (unsteady[d.main_entry] ? "false" : "true")
          << "\n#define BLOCK_LOOPS_" << name_of(d.main_entry) << " "
          << (looping.count(d.main_entry) ? "true" : "false") << "\n";
        mains.insert(d.main_entry);
    }
    // Targets not translated yet: reaching them stops the engine call there.
    std::vector<std::string> missing;
    for (uint16_t t : calls)
        if (!mains.count(t) && !keys.count(t)) {
            h << "#define CALLEE_" << name_of(t) << " blk::missing_block\n#define CALLEE_MISSING_"
              << name_of(t) << " true\n#define CALLEE_STEADY_" << name_of(t) << " false\n";
            missing.push_back(hex4(t));
        }
    for (uint16_t t : transfers)
        if (!keys.count(t)) {
            h << "#define KEY_" << name_of(t) << " blk::missing_block, 0u\n";
            if (!calls.count(t))
                missing.push_back(hex4(t));
        }
    if (!missing.empty()) {
        std::string list;
        for (const std::string& m : missing)
            list += " " + m;
        std::fprintf(stderr, "blockgen: %s: %zu targets not translated yet:%s\n", set_name.c_str(),
                     missing.size(), list.c_str());
    }

    std::ofstream c(out_dir + "/block_set.cpp");
    c << "// Generated from the block declarations; do not edit.\n"
         "#include \"block_keys.h\"\n#include \"host/block_table.h\"\n\n"
         "namespace {\n";
    for (const decl& d : decls) {
        if (d.labels.empty())
            continue;
        c << "const uint16_t labels_" << name_of(d.main_entry) << "[] = {";
        for (size_t k = 0; k < d.labels.size(); ++k)
            c << (k ? ", " : "") << "0x" << hex4(d.labels[k]);
        c << "};\n";
    }
    if (!entries.empty()) {
        c << "const uint32_t keys[] = {\n";
        for (const entry& e : entries)
            c << "    0x" << std::hex << e.key << std::dec << "u,\n";
        c << "};\nconst uint32_t values[] = {\n";
        for (const entry& e : entries)
            c << "    0x" << std::hex << e.value << std::dec << "u,\n";
        c << "};\nconst block_fn handlers[] = {\n";
        for (const decl& d : decls)
            c << "    block_" << name_of(d.main_entry) << ",\n";
        c << "};\nconst block_decl decls[] = {\n";
        for (const decl& d : decls)
            c << "    {0x" << hex4(d.main_entry) << ", " << d.kind << ", " << d.labels.size()
              << ", " << (d.labels.empty() ? "nullptr" : "labels_" + name_of(d.main_entry))
              << "},\n";
        c << "};\n";
    }
    c << "}  // namespace\n\nextern const block_set " << set_name << ";\n"
      << "const block_set " << set_name << " = {";
    if (entries.empty())
        c << "nullptr, nullptr, 0, nullptr, nullptr, 0};\n";
    else
        c << "keys, values, " << entries.size() << ", handlers, decls, " << decls.size() << "};\n";
    return 0;
}
