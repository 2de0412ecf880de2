#include "remote/ScpiParser.h"

#include <algorithm>
#include <cctype>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsMnemonicChar(char c) {
    return IsLetter(c) || (c >= '0' && c <= '9') || c == '_';
}

// The result is a view into the same bytes, so it is valid only as long as they are.
QByteArrayView Trimmed(QByteArrayView text) {
    qsizetype first = 0;
    qsizetype end = text.size();
    while (first < end && IsBlank(text[first])) {
        ++first;
    }
    while (end > first && IsBlank(text[end - 1])) {
        --end;
    }
    return text.sliced(first, end - first);
}

// Splits at `separator` outside quoted strings; false when a string is left open.
bool SplitOutsideQuotes(QByteArrayView text, char separator, QList<QByteArrayView>& parts) {
    char quote = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != 0) {
            // A doubled quote closes and at once reopens the string: the text stays inside.
            if (c == quote) {
                quote = 0;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == separator) {
            parts.append(text.sliced(start, i - start));
            start = i + 1;
        }
    }
    // The last part is added even when empty, so "1," gives "1" and an empty part, which ParseUnit
    // rejects.
    parts.append(text.sliced(start));
    return quote == 0;
}

ScpiError Syntax(QByteArrayView unit) {
    return {ScpiCode::SyntaxError, unit.toByteArray()};
}

} // namespace

ScpiParser::ScpiParser(std::span<const ScpiCommandForm> forms) {
    forms_.reserve(forms.size());
    for (const ScpiCommandForm& form : forms) {
        forms_.push_back({form, CompilePattern(form.pattern)});
    }
}

std::vector<ScpiParser::Node> ScpiParser::CompilePattern(const char* pattern) {
    std::vector<Node> nodes;
    Node node;
    bool optional = false;
    const auto finish = [&] {
        if (!node.longForm.isEmpty()) {
            node.optional = optional;
            nodes.push_back(node);
        }
        node = Node();
    };
    for (const char* p = pattern; *p != '\0'; ++p) {
        const char c = *p;
        if (c == '[') {
            finish();
            optional = true;
        } else if (c == ']') {
            finish();
            optional = false;
        } else if (c == ':') {
            finish();
        } else if (c == '#') {
            node.suffixed = true;
        } else {
            node.longForm += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (c == '*' || !IsLetter(c) || std::isupper(static_cast<unsigned char>(c))) {
                node.shortForm += c;
            }
        }
    }
    finish();
    return nodes;
}

bool ScpiParser::MatchesNode(const QByteArray& mnemonic, const Node& node, int& suffix) {
    if (mnemonic == node.longForm || mnemonic == node.shortForm) {
        suffix = 1;
        return true;
    }
    if (!node.suffixed) {
        return false;
    }
    for (const QByteArray* form : {&node.longForm, &node.shortForm}) {
        if (mnemonic.size() <= form->size() || !mnemonic.startsWith(*form)) {
            continue;
        }
        const QByteArrayView digits = QByteArrayView(mnemonic).sliced(form->size());
        if (!std::all_of(digits.begin(), digits.end(),
                         [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        // More digits than any suffix has are only too large.
        bool ok = false;
        const int value = digits.size() <= 3 ? digits.toInt(&ok) : 0;
        suffix = ok ? value : MaxSuffix + 1;
        return true;
    }
    return false;
}

bool ScpiParser::Matches(const std::vector<QByteArray>& header, const std::vector<Node>& nodes,
                         std::size_t h, std::size_t n, int& suffix) {
    if (n == nodes.size()) {
        return h == header.size();
    }
    const Node& node = nodes[n];
    if (node.optional && Matches(header, nodes, h, n + 1, suffix)) {
        return true;
    }
    int own = 1;
    if (h < header.size() && MatchesNode(header[h], node, own) &&
        Matches(header, nodes, h + 1, n + 1, suffix)) {
        if (node.suffixed) {
            suffix = own;
        }
        return true;
    }
    return false;
}

QList<ScpiParsed> ScpiParser::ParseLine(QByteArrayView line) const {
    QList<QByteArrayView> units;
    // The result can be ignored: an open string stays in the last unit, where ParseUnit reports it
    // as a syntax error.
    SplitOutsideQuotes(line, ';', units);
    QList<ScpiParsed> parsed;
    // Starts empty for each line, so no path carries over from one line to the next.
    Path path;
    for (const QByteArrayView unit : units) {
        // Empty units, as after a trailing semicolon, are passed over without an error.
        if (!Trimmed(unit).isEmpty()) {
            parsed.append(ParseUnit(unit, path));
        }
    }
    return parsed;
}

ScpiParsed ScpiParser::ParseUnit(QByteArrayView unit) const {
    Path root;
    return ParseUnit(unit, root);
}

const ScpiParser::Form* ScpiParser::Find(const std::vector<QByteArray>& header, bool query,
                                         int& suffix) const {
    for (const Form& form : forms_) {
        suffix = 1;
        if (form.form.query == query && Matches(header, form.nodes, 0, 0, suffix)) {
            return &form;
        }
    }
    return nullptr;
}

ScpiParsed ScpiParser::ParseUnit(QByteArrayView unit, Path& path) const {
    unit = Trimmed(unit);
    for (const char c : unit) {
        if (!IsBlank(c) && (c < 0x20 || c > 0x7e)) {
            return Syntax(unit);
        }
    }

    std::vector<QByteArray> header;
    bool fromRoot = true;
    qsizetype pos = 0;
    const auto readMnemonic = [&](QByteArray prefix) {
        const qsizetype start = pos;
        if (pos < unit.size() && IsLetter(unit[pos])) {
            while (pos < unit.size() && IsMnemonicChar(unit[pos])) {
                ++pos;
            }
        }
        if (pos == start || pos - start > MaxMnemonic) {
            return false;
        }
        header.push_back(prefix + unit.sliced(start, pos - start).toByteArray().toUpper());
        return true;
    };
    if (unit.startsWith('*')) {
        ++pos;
        if (!readMnemonic("*")) {
            return Syntax(unit);
        }
    } else {
        if (unit.startsWith(':')) {
            ++pos;
        } else {
            fromRoot = path.empty();
        }
        for (;;) {
            if (!readMnemonic({})) {
                return Syntax(unit);
            }
            if (pos < unit.size() && unit[pos] == ':') {
                ++pos;
                continue;
            }
            break;
        }
    }
    const bool query = pos < unit.size() && unit[pos] == '?';
    if (query) {
        ++pos;
    }
    const QByteArrayView headerText = unit.first(pos);
    if (pos < unit.size() && !IsBlank(unit[pos])) {
        return Syntax(unit);
    }

    ScpiCommand command;
    command.query = query;
    const QByteArrayView rest = Trimmed(unit.sliced(pos));
    if (!rest.isEmpty()) {
        QList<QByteArrayView> parts;
        if (!SplitOutsideQuotes(rest, ',', parts)) {
            return Syntax(unit);
        }
        for (const QByteArrayView part : parts) {
            const QByteArrayView parameter = Trimmed(part);
            if (parameter.isEmpty()) {
                return Syntax(unit);
            }
            command.parameters.append(parameter.toByteArray());
        }
    }

    const Form* found = nullptr;
    int suffix = 1;
    if (!fromRoot) {
        std::vector<QByteArray> relative = path;
        relative.insert(relative.end(), header.begin(), header.end());
        found = Find(relative, query, suffix);
        if (found != nullptr) {
            header = std::move(relative);
        }
    }
    if (found == nullptr) {
        found = Find(header, query, suffix);
    }
    if (found == nullptr) {
        return ScpiError{ScpiCode::UndefinedHeader, headerText.toByteArray()};
    }
    if (suffix < 1 || suffix > MaxSuffix) {
        return ScpiError{ScpiCode::HeaderSuffixOutOfRange, headerText.toByteArray()};
    }
    command.suffix = suffix;
    // A common command's header is no path: what follows it starts from the root.
    path.assign(header.begin(), header.end() - 1);
    if (header.front().startsWith('*')) {
        path.clear();
    }
    const auto count = command.parameters.size();
    if (count < found->form.minParameters) {
        return ScpiError{ScpiCode::MissingParameter, headerText.toByteArray()};
    }
    if (count > found->form.maxParameters) {
        return ScpiError{ScpiCode::ParameterNotAllowed, headerText.toByteArray()};
    }
    command.id = found->form.id;
    return command;
}
