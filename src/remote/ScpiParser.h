#pragma once

#include "remote/ScpiError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <span>
#include <variant>
#include <vector>

// One form of a command the instrument knows: its header in SCPI notation, where each mnemonic
// is accepted in its short form (the capitals) or its long form and nodes in brackets may be left
// out, "[SENSe]:CORRection:OFFSet[:MAGNitude]" or "*IDN"; whether it is the query form; and how
// many parameters it takes. A mnemonic marked "#" takes a numeric suffix, the channel of a
// command of several meters: "[SENSe#]:FREQuency" is also SENS2:FREQ, and FETC#? FETC2?.
struct ScpiCommandForm {
    int id = 0;
    const char* pattern = "";
    bool query = false;
    int minParameters = 0;
    int maxParameters = 0;
};

// A command as the instrument executes it: the form's id and its parameters as sent (trimmed,
// quoted strings with their quotes).
struct ScpiCommand {
    int id = 0;
    bool query = false;
    // The numeric suffix of the form's "#" mnemonic: 1 when it is left out, or the form has none.
    int suffix = 1;
    QList<QByteArray> parameters;
};

using ScpiParsed = std::variant<ScpiCommand, ScpiError>;

// Turns one program message (a line, its terminator removed) into commands. Pure: no state
// between lines. Within a line, a header without a leading colon is first read relative to the
// previous header's path (all of it but its last node), as "SENS:CORR:OFFS 1;OFFS?" asks, and
// from the root of the command tree when no command is found there; a leading colon or a
// common command sets the path back to the root.
class ScpiParser {
public:
    explicit ScpiParser(std::span<const ScpiCommandForm> forms);

    // One entry per non-empty command of the line, in order: the command or why it was refused.
    QList<ScpiParsed> ParseLine(QByteArrayView line) const;
    // One command read from the root of the command tree.
    ScpiParsed ParseUnit(QByteArrayView unit) const;

    // Mnemonics longer than this are not headers of any instrument.
    static constexpr qsizetype MaxMnemonic = 24;
    // The numeric suffixes a "#" mnemonic takes; others are refused with -114.
    static constexpr int MaxSuffix = 16;

private:
    struct Node {
        QByteArray longForm;
        QByteArray shortForm;
        bool optional = false;
        // Takes a numeric suffix ("#" in the pattern).
        bool suffixed = false;
    };
    struct Form {
        ScpiCommandForm form;
        std::vector<Node> nodes;
    };

    // The header's path nodes before the command's own; updated to the command's path.
    using Path = std::vector<QByteArray>;
    ScpiParsed ParseUnit(QByteArrayView unit, Path& path) const;
    // The form `header` names and the suffix of its "#" mnemonic: 1 when left out, 0 or more
    // than MaxSuffix when given so.
    const Form* Find(const std::vector<QByteArray>& header, bool query, int& suffix) const;

    static std::vector<Node> CompilePattern(const char* pattern);
    static bool Matches(const std::vector<QByteArray>& header, const std::vector<Node>& nodes,
                        std::size_t h, std::size_t n, int& suffix);
    // Whether `mnemonic` is `node`, and the suffix it carries (1 when none); a suffix only where
    // the node takes one.
    static bool MatchesNode(const QByteArray& mnemonic, const Node& node, int& suffix);

    std::vector<Form> forms_;
};
