// Capture of shader sub-sections and "[MACROS]" sections, the rewriting of
// conditionals into plain selecting assignments, and macro definitions.
#include "EffectDescription.h"
#include "TextScan.h"

std::string EffectDescription::CaptureStatements(const char* text, int* position) {
    std::string collected;
    std::string statement;
    for (;;) {
        int start = *position;
        if (!fx::NextStatement(text, position, &statement)) break;
        fx::StripBlanks(&statement);
        if (!statement.empty() && statement[0] == '[') {
            *position = start;
            break;
        }
        collected += statement;
        collected += ';';
    }
    return CompileIf(collected);
}

std::string EffectDescription::CaptureLines(const char* text, int* position) {
    std::string collected;
    std::string line;
    for (;;) {
        int start = *position;
        if (!fx::NextUntilChar(text, position, '\n', &line)) break;
        fx::StripBlanks(&line);
        if (line.empty()) continue;
        if (line[0] == '[') {
            *position = start;
            break;
        }
        collected += line;
        collected += ';';
    }
    // Conditionals in macro bodies are rewritten here, like those of the
    // sub-sections, so that the macros are read from plain statements.
    return CompileIf(collected);
}

void EffectDescription::RecordBranchAssignment(const std::string& statement, BranchList* list, bool thenBranch) {
    if (statement.find('=') == std::string::npos) return;
    std::string stripped = fx::Stripped(statement);
    size_t equals = stripped.find('=');
    BranchAssignment* record = list->FindOrAdd(stripped.substr(0, equals));
    std::string value = stripped.substr(equals + 1);
    if (thenBranch) {
        record->hasThen = true;
        record->thenValue = value;
    } else {
        record->hasElse = true;
        record->elseValue = value;
    }
}

std::string EffectDescription::CompileIf(const std::string& statements) {
    std::string output;
    const char* text = statements.c_str();
    int pos = 0;
    std::string statement;
    BranchList branches;
    for (;;) {
        int start = pos;
        if (!fx::NextStatement(text, &pos, &statement)) break;
        size_t conditional = statement.find("if(");
        if (conditional == std::string::npos) {
            output += statement;
            output += '\n';
            continue;
        }
        // What stands before the "if(" in its statement (a macro header with
        // its brace, when the body starts on the header's line) is a line of
        // its own; the conditional is read again from its "if(":
        // if(condition){then-block}else{else-block}
        if (conditional > 0) {
            output.append(statement, 0, conditional);
            output += '\n';
        }
        start += static_cast<int>(conditional);
        std::string_view rest(text + start);
        size_t thenOpen = rest.find('{');
        size_t thenClose = rest.find('}');
        std::string condition;
        if (thenOpen == std::string_view::npos || thenClose == std::string_view::npos || thenClose < thenOpen ||
            !fx::ParenContent(rest.substr(0, thenOpen), &condition)) {
            AddError(fx::Format("Error: FX:'%s'", statement.c_str()));
            statementErrors_ = true;
            continue;
        }
        auto recordBlock = [&](std::string_view block, bool thenBranch) {
            std::string blockText(block);
            int blockPos = 0;
            std::string assignment;
            while (fx::NextStatement(blockText.c_str(), &blockPos, &assignment)) {
                RecordBranchAssignment(assignment, &branches, thenBranch);
            }
        };
        recordBlock(rest.substr(thenOpen + 1, thenClose - thenOpen - 1), true);
        size_t end = thenClose + 1;
        // In a "[MACROS]" capture every line ends with ';', so an "else" on a
        // line of its own stands behind the statement ends of the lines before.
        size_t elseWord = rest.find_first_not_of(';', end);
        if (elseWord != std::string_view::npos && fx::StartsWith(rest.substr(elseWord), "else")) {
            size_t elseClose = rest.find('}', elseWord);
            size_t elseOpen = rest.find('{', elseWord);
            if (elseClose == std::string_view::npos) elseClose = rest.size();
            if (elseOpen != std::string_view::npos && elseOpen < elseClose) {
                recordBlock(rest.substr(elseOpen + 1, elseClose - elseOpen - 1), false);
            }
            end = elseClose == rest.size() ? elseClose : elseClose + 1;
        }
        size_t split = condition.find('>');
        bool greater = split != std::string::npos;
        if (!greater) split = condition.find('<');
        if (split == std::string::npos) {
            // Neither '>' nor '<': there is nothing to select with.
            AddError(fx::Format("Error: FX:'%s'", condition.c_str()));
            statementErrors_ = true;
        } else {
            std::string a = condition.substr(0, split), b = condition.substr(split + 1);
            if (!greater) std::swap(a, b);
            output += "ifelse.x=sge(" + a + "," + b + ")\n";
            output += "ifelse.y=slt(" + a + "," + b + ")\n";
            for (const BranchAssignment& node : branches.Nodes()) {
                const std::string& thenValue = node.hasThen ? node.thenValue : node.destination;
                const std::string& elseValue = node.hasElse ? node.elseValue : node.destination;
                output += node.destination + "=(" + thenValue + ")*ifelse.x+(" + elseValue + ")*ifelse.y\n";
            }
        }
        branches.Clear();
        pos = start + static_cast<int>(end);
    }
    return output;
}

void EffectDescription::ParseMacros(const std::string& text) {
    int depth = 0;
    size_t definitionStart = 0;
    size_t bodyStart = 0;
    MacroRecord record;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '{') {
            if (depth++ > 0) continue;
            // The header runs from the end of the previous definition to the
            // brace; the line ends that capture left in it are not part of it.
            std::string header;
            for (size_t h = definitionStart; h < i; ++h) {
                if (text[h] != '\n') header += text[h];
            }
            size_t open = header.find('(');
            record = MacroRecord{};
            record.name = header.substr(0, open);
            if (open != std::string::npos) {
                size_t close = header.find(')', open);
                record.parameters =
                    header.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
            }
            bodyStart = i + 1;
        } else if (c == '}' && depth > 0) {
            if (--depth > 0) continue;
            record.body = text.substr(bodyStart, i - bodyStart);
            for (char& b : record.body) {
                if (b == ';') b = '\n';
            }
            macros_.PushBack(record);
            definitionStart = i + 1;
        }
    }
}
