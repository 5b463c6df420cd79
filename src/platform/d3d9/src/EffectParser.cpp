// Reading an effect text: parameter declarations, then techniques of passes
// of state assignments, in the D3DX effect syntax the engine's texts use.
//
//   TEXTURE tex;  MATRIX WORLD;  float4 v : SEMANTIC < string Name = "x"; > = {1, 0, 0, 1};
//   TECHNIQUE T0 { PASS P0 { CullMode = Ccw; Texture[0] = <tex>;
//       VertexShaderConstant4[0] = <WORLD>; VertexShader = decl { } asm { vs.1.1 ... }; } }
//
// Keywords, state names and value words are read without regard to case;
// parameter names keep theirs. Anything else is an error: the effect is not
// created.
#include "EffectModel.h"

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>

namespace kestrane::d3d9 {

namespace {

enum class TokenKind { End, Identifier, Number, String, Symbol };

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;
    int line = 1;
};

// For comparing only: the parser folds a copy and stores the original spelling. The cast to
// unsigned char is needed because toupper is undefined for negative char values, which bytes above
// 127 can be.
std::string Upper(const std::string& s) {
    std::string out = s;
    for (char& ch : out) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return out;
}

// Numbers in the C locale whatever the process's locale says.
bool ParseNumber(const std::string& text, double* value) {
    // Writes *value only when it returns true. The whole string must be used up: 1.5f gives 1.5,
    // while 1.5x and a lone point fail.
    std::string t = text;
    // A trailing f is a float suffix and is dropped, but in a hex number it is a digit: 0xff must
    // stay whole to give 255.
    if (!t.empty() && (t.back() == 'f' || t.back() == 'F') && t.compare(0, 2, "0x") != 0 && t.compare(0, 3, "-0x") != 0)
        t.pop_back();
    if (t.empty()) return false;
    const bool negative = t[0] == '-';
    const std::string body = negative ? t.substr(1) : t;
    if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
        char* end = nullptr;
        // strtoull returns its largest value on overflow, so an overlong hex number also fails the
        // 32-bit limit. The sign was taken off before: -0x10 gives -16.
        const unsigned long long v = std::strtoull(body.c_str() + 2, &end, 16);
        if (*end != '\0' || v > 0xffffffffull) return false;
        *value = negative ? -static_cast<double>(v) : static_cast<double>(v);
        return true;
    }
    // Digits, one point and an exponent, read by hand so that no locale applies.
    size_t i = 0;
    double mantissa = 0.0;
    bool digits = false;
    while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) {
        mantissa = mantissa * 10.0 + (body[i++] - '0');
        digits = true;
    }
    if (i < body.size() && body[i] == '.') {
        ++i;
        double scale = 0.1;
        while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) {
            mantissa += (body[i++] - '0') * scale;
            scale *= 0.1;
            digits = true;
        }
    }
    if (!digits) return false;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) negativeExponent = body[i++] == '-';
        int exponent = 0;
        bool any = false;
        while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) {
            // Clamping at 400 keeps exponent from overflowing int on a long run of digits and
            // bounds the multiplying loop below. A double ends near 1e308, so 400 is already past
            // its range.
            exponent = std::min(exponent * 10 + (body[i++] - '0'), 400);
            any = true;
        }
        if (!any) return false;
        double p = 1.0;
        for (int k = 0; k < exponent; ++k) p *= 10.0;
        mantissa = negativeExponent ? mantissa / p : mantissa * p;
    }
    if (i != body.size()) return false;
    *value = negative ? -mantissa : mantissa;
    return true;
}

// Turns the text into tokens on demand. It holds a pointer into the caller's buffer, so the text
// must outlive it; pos_ and line_ only move forward, and there is no way to step back.
class Lexer {
public:
    Lexer(const char* text, size_t length) : text_(text), length_(length) {}

    Token Next() {
        SkipBlanks();
        Token t;
        t.line = line_;
        if (pos_ >= length_) return t;
        const char ch = text_[pos_];
        if (std::isalpha(static_cast<unsigned char>(ch)) || ch == '_') {
            const size_t start = pos_;
            while (pos_ < length_ && (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))
                ++pos_;
            t.kind = TokenKind::Identifier;
            t.text.assign(text_ + start, pos_ - start);
            return t;
        }
        // A minus belongs to the number only when a digit or a point follows; otherwise it comes
        // out as a symbol. A plus sign in front of a number is a symbol too.
        if (std::isdigit(static_cast<unsigned char>(ch)) || ch == '.' ||
            (ch == '-' && pos_ + 1 < length_ &&
             (std::isdigit(static_cast<unsigned char>(text_[pos_ + 1])) || text_[pos_ + 1] == '.'))) {
            const size_t start = pos_;
            ++pos_;
            // Letters are taken greedily, so 0xFF, 1.0f and 1Weights each stay one token. A sign
            // inside is taken only straight after an e: 1e-5 is one token, while 1-5 is 1 followed
            // by -5.
            while (pos_ < length_ &&
                   (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '.' ||
                    ((text_[pos_] == '-' || text_[pos_] == '+') && (text_[pos_ - 1] == 'e' || text_[pos_ - 1] == 'E'))))
                ++pos_;
            t.kind = TokenKind::Number;
            t.text.assign(text_ + start, pos_ - start);
            return t;
        }
        if (ch == '"') {
            const size_t start = ++pos_;
            while (pos_ < length_ && text_[pos_] != '"' && text_[pos_] != '\n') ++pos_;
            // A string may not run over a line end, and a backslash has no special meaning.
            if (pos_ >= length_ || text_[pos_] != '"') {
                t.kind = TokenKind::Symbol;
                t.text = "\"";  // an unclosed string: no symbol the grammar accepts
                return t;
            }
            t.kind = TokenKind::String;
            t.text.assign(text_ + start, pos_ - start);
            ++pos_;
            return t;
        }
        t.kind = TokenKind::Symbol;
        t.text = std::string(1, ch);
        ++pos_;
        return t;
    }

    // The raw text after an opening brace up to its closing one, which is consumed.
    bool RawBlock(std::string* out) {
        // The caller must still have the opening brace as its current token, since pos_ then sits
        // just after it. Had it advanced, the first token of the block would be lost. Comments are
        // not recognised here, and an inner opening brace makes the call fail.
        const size_t start = pos_;
        while (pos_ < length_ && text_[pos_] != '}') {
            if (text_[pos_] == '{') return false;
            if (text_[pos_] == '\n') ++line_;
            ++pos_;
        }
        if (pos_ >= length_) return false;
        out->assign(text_ + start, pos_ - start);
        ++pos_;
        return true;
    }

    int Line() const { return line_; }

private:
    void SkipBlanks() {
        while (pos_ < length_) {
            const char ch = text_[pos_];
            if (ch == '\n') {
                ++line_;
                ++pos_;
            } else if (std::isspace(static_cast<unsigned char>(ch)) || ch == '\0') {
                ++pos_;
            } else if (ch == '/' && pos_ + 1 < length_ && text_[pos_ + 1] == '/') {
                while (pos_ < length_ && text_[pos_] != '\n') ++pos_;
            } else if (ch == '/' && pos_ + 1 < length_ && text_[pos_ + 1] == '*') {
                pos_ += 2;
                while (pos_ + 1 < length_ && !(text_[pos_] == '*' && text_[pos_ + 1] == '/')) {
                    if (text_[pos_] == '\n') ++line_;
                    ++pos_;
                }
                pos_ = std::min(pos_ + 2, length_);
            } else {
                break;
            }
        }
    }

    const char* text_;
    size_t length_;
    size_t pos_ = 0;
    int line_ = 1;
};

// Recursive descent with one token of lookahead. A grammar method starts with token_ on the first
// token of its construct and, on success, leaves it on the first token after. On failure false is
// passed straight up, so parsing stops at the first error.
class Parser {
public:
    Parser(const char* text, size_t length, EffectModel* model, std::string* error)
        : lexer_(text, length), model_(model), error_(error) {
        // Loads the first token: the methods test token_ before they advance.
        Advance();
    }

    // Declarations and techniques may be mixed, but the text is read once from front to back, so a
    // parameter must be declared before a pass that uses it.
    bool Run() {
        while (token_.kind != TokenKind::End) {
            if (IsWord("TECHNIQUE")) {
                if (!Technique()) return false;
            } else if (!Declaration()) {
                return false;
            }
        }
        return true;
    }

private:
    void Advance() { token_ = lexer_.Next(); }
    bool IsWord(const char* word) const { return token_.kind == TokenKind::Identifier && Upper(token_.text) == word; }
    bool IsSymbol(char ch) const { return token_.kind == TokenKind::Symbol && token_.text[0] == ch; }
    // Keeps the first message only, and error_ may be null. It returns false so that a caller can
    // report and leave in one statement.
    bool Fail(const std::string& message) {
        if (error_ && error_->empty()) *error_ = "line " + std::to_string(token_.line) + ": " + message;
        return false;
    }
    bool Expect(char ch) {
        if (!IsSymbol(ch)) return Fail(std::string("'") + ch + "' expected");
        Advance();
        return true;
    }

    bool Annotations(std::vector<Annotation>* out);
    bool Declaration();
    bool Initializer(EffectParameter* p);
    bool Technique();
    bool Pass(EffectTechnique* technique);
    bool State(EffectPass* pass);
    bool StateValue(StateAssignment* s, EffectPass* pass);
    bool ShaderValue(StateAssignment* s, EffectPass* pass);
    bool Numbers(std::vector<double>* out);

    Lexer lexer_;
    Token token_;
    EffectModel* model_;
    std::string* error_;
};

// The list is optional: without an opening angle bracket nothing is consumed and out is left
// alone. At the end of the text the token is no identifier, so an unclosed list fails instead of
// looping.
bool Parser::Annotations(std::vector<Annotation>* out) {
    if (!IsSymbol('<')) return true;
    Advance();
    while (!IsSymbol('>')) {
        if (token_.kind != TokenKind::Identifier) return Fail("annotation type expected");
        Annotation a;
        a.type = token_.text;
        Advance();
        if (token_.kind != TokenKind::Identifier) return Fail("annotation name expected");
        a.name = token_.text;
        Advance();
        if (!Expect('=')) return false;
        if (IsSymbol('{')) {
            Advance();
            while (!IsSymbol('}')) {
                if (token_.kind == TokenKind::End) return Fail("unclosed annotation value");
                // The tokens are joined without blanks, commas included: { 1, 0, 2 } is stored as
                // 1,0,2.
                a.value += token_.text;
                Advance();
            }
            Advance();
        } else if (token_.kind == TokenKind::Identifier || token_.kind == TokenKind::Number ||
                   token_.kind == TokenKind::String) {
            a.value = token_.text;
            Advance();
        } else {
            return Fail("annotation value expected");
        }
        if (!Expect(';')) return false;
        out->push_back(a);
    }
    Advance();
    return true;
}

// Appends to out what stands between braces; an empty pair adds nothing and is no error here. TRUE
// and FALSE count as 1 and 0.
bool Parser::Numbers(std::vector<double>* out) {
    if (!Expect('{')) return false;
    while (!IsSymbol('}')) {
        double v;
        if (token_.kind == TokenKind::Identifier && (Upper(token_.text) == "TRUE" || Upper(token_.text) == "FALSE")) {
            v = Upper(token_.text) == "TRUE" ? 1.0 : 0.0;
        } else if (token_.kind != TokenKind::Number || !ParseNumber(token_.text, &v)) {
            return Fail("number expected in braces");
        }
        out->push_back(v);
        Advance();
        // After a comma the loop tests for the closing brace again, so a trailing comma as in {1,
        // 2,} is accepted.
        if (IsSymbol(','))
            Advance();
        else if (!IsSymbol('}'))
            return Fail("',' or '}' expected");
    }
    Advance();
    return true;
}

bool Parser::Declaration() {
    if (token_.kind != TokenKind::Identifier) return Fail("declaration or technique expected");
    const std::string type = Upper(token_.text);
    // The defaults of p are a single float, which is why the FLOAT branch leaves type alone and
    // the integer types leave floats at 1.
    EffectParameter p;
    if (type == "TEXTURE" || type == "TEXTURE2D" || type == "TEXTURECUBE" || type == "TEXTURE3D") {
        p.type = ParameterType::Texture;
        p.floats = 0;
    } else if (type == "MATRIX" || type == "FLOAT4X4") {
        p.type = ParameterType::Matrix;
        p.floats = 16;
    } else if (type == "VECTOR" || type == "FLOAT4") {
        p.type = ParameterType::Vector;
        p.floats = 4;
    } else if (type == "FLOAT" || type == "FLOAT1") {
        p.floats = 1;
    } else if (type == "FLOAT2") {
        p.type = ParameterType::Vector;
        p.floats = 2;
    } else if (type == "FLOAT3") {
        p.type = ParameterType::Vector;
        p.floats = 3;
    } else if (type == "DWORD") {
        p.type = ParameterType::Dword;
    } else if (type == "INT") {
        p.type = ParameterType::Int;
    } else if (type == "BOOL") {
        p.type = ParameterType::Bool;
    } else if (type == "STRING") {
        p.type = ParameterType::String;
        p.floats = 0;
    } else if (type == "SAMPLER" || type == "SAMPLER2D") {
        p.type = ParameterType::Sampler;
        p.floats = 0;
    } else {
        return Fail("unknown parameter type '" + token_.text + "'");
    }
    Advance();
    if (token_.kind != TokenKind::Identifier) return Fail("parameter name expected");
    p.name = token_.text;
    Advance();
    if (IsSymbol('[')) {
        Advance();
        double n;
        if (token_.kind != TokenKind::Number || !ParseNumber(token_.text, &n) || n < 1 || n > 1024 ||
            n != static_cast<int>(n))
            return Fail("array length expected");
        p.elements = static_cast<int>(n);
        Advance();
        if (!Expect(']')) return false;
    }
    if (IsSymbol(':')) {
        Advance();
        if (token_.kind != TokenKind::Identifier) return Fail("semantic expected");
        p.semantic = token_.text;
        Advance();
    }
    if (!Annotations(&p.annotations)) return false;
    // elements is 0 for a single value, which still needs room for one. float4 v[2] gets 2 x 4 = 8
    // zeros; a parameter without an initial value keeps its zeros, a matrix too. This must come
    // before Initializer, which takes the sizes as its limits.
    const size_t count = static_cast<size_t>(std::max(p.elements, 1));
    if (p.type == ParameterType::Dword || p.type == ParameterType::Int || p.type == ParameterType::Bool)
        p.ints.assign(count, 0);
    else if (p.floats > 0)
        p.values.assign(count * static_cast<size_t>(p.floats), 0.0f);
    if (IsSymbol('=')) {
        Advance();
        if (!Initializer(&p)) return false;
    }
    if (!Expect(';')) return false;
    if (model_->FindParameter(p.name) >= 0) return Fail("parameter '" + p.name + "' declared twice");
    model_->parameters.push_back(std::move(p));
    return true;
}

bool Parser::Initializer(EffectParameter* p) {
    if (p->type == ParameterType::Sampler) {
        // sampler_state { ... }: kept as text, applied by no pass.
        if (!IsWord("SAMPLER_STATE")) return Fail("sampler_state expected");
        Advance();
        if (!Expect('{')) return false;
        // The opening brace is already consumed, hence 1. The final Advance steps past the brace
        // that brings depth to 0. Nothing in the block is stored.
        int depth = 1;
        while (depth > 0) {
            if (token_.kind == TokenKind::End) return Fail("unclosed sampler_state");
            if (IsSymbol('{')) ++depth;
            if (IsSymbol('}')) --depth;
            Advance();
        }
        return true;
    }
    if (p->type == ParameterType::String) {
        if (token_.kind != TokenKind::String) return Fail("string expected");
        p->text = token_.text;
        Advance();
        return true;
    }
    if (p->type == ParameterType::Texture) return Fail("a texture takes no initializer");
    std::vector<double> values;
    if (IsSymbol('{')) {
        if (!Numbers(&values)) return false;
    } else {
        double v;
        if (token_.kind == TokenKind::Identifier && (Upper(token_.text) == "TRUE" || Upper(token_.text) == "FALSE"))
            v = Upper(token_.text) == "TRUE" ? 1.0 : 0.0;
        else if (token_.kind != TokenKind::Number || !ParseNumber(token_.text, &v))
            return Fail("initial value expected");
        values.push_back(v);
        Advance();
    }
    // Only the dword, int and bool types have ints filled, so a non-empty vector selects them.
    // Fewer values than there is room for are allowed and leave the rest at zero: float4 v = {1}
    // gives 1, 0, 0, 0.
    if (!p->ints.empty()) {
        if (values.size() > p->ints.size()) return Fail("too many initial values");
        for (size_t i = 0; i < values.size(); ++i) p->ints[i] = static_cast<int32_t>(values[i]);
    } else {
        if (values.size() > p->values.size()) return Fail("too many initial values");
        for (size_t i = 0; i < values.size(); ++i) p->values[i] = static_cast<float>(values[i]);
    }
    return true;
}

// The name is optional, and so is a semicolon after the closing brace. A technique without passes
// is accepted. t joins the model only when complete, so a failed parse leaves no half-read
// technique there.
bool Parser::Technique() {
    Advance();
    EffectTechnique t;
    if (token_.kind == TokenKind::Identifier) {
        t.name = token_.text;
        Advance();
    }
    if (!Annotations(&t.annotations)) return false;
    if (!Expect('{')) return false;
    while (!IsSymbol('}')) {
        if (!IsWord("PASS")) return Fail("pass expected");
        if (!Pass(&t)) return false;
    }
    Advance();
    if (IsSymbol(';')) Advance();
    model_->techniques.push_back(std::move(t));
    return true;
}

bool Parser::Pass(EffectTechnique* technique) {
    Advance();
    EffectPass pass;
    if (token_.kind == TokenKind::Identifier) {
        pass.name = token_.text;
        Advance();
    }
    if (!Annotations(&pass.annotations)) return false;
    if (!Expect('{')) return false;
    while (!IsSymbol('}')) {
        if (token_.kind == TokenKind::End) return Fail("unclosed pass");
        if (!State(&pass)) return false;
    }
    Advance();
    if (IsSymbol(';')) Advance();
    technique->passes.push_back(std::move(pass));
    return true;
}

// Reads one assignment, name[index] = value, where a missing index means 0. What FindState fills
// in decides which index is valid and how StateValue reads the right side.
bool Parser::State(EffectPass* pass) {
    if (token_.kind != TokenKind::Identifier) return Fail("state name expected");
    StateAssignment s;
    const std::string name = token_.text;
    if (!FindState(name, &s)) return Fail("unknown state '" + name + "'");
    Advance();
    if (IsSymbol('[')) {
        Advance();
        double index;
        if (token_.kind != TokenKind::Number || !ParseNumber(token_.text, &index) || index < 0 || index > 255 ||
            index != static_cast<int>(index))
            return Fail("state index expected");
        s.index = static_cast<int>(index);
        Advance();
        if (!Expect(']')) return false;
    }
    // The limits depend on the group, and they are tested before StateValue, which adds the index
    // to the number of registers. The other groups keep whatever index from 0 to 255 was written.
    switch (s.group) {
    case StateGroup::Stage:
    case StateGroup::Sampler:
    case StateGroup::Texture:
        if (s.index > 15) return Fail("stage index out of range");
        break;
    case StateGroup::VertexConstant:
        if (s.index >= kVertexConstants) return Fail("vertex shader constant out of range");
        break;
    case StateGroup::PixelConstant:
        if (s.index >= kPixelConstants) return Fail("pixel shader constant out of range");
        break;
    default:
        break;
    }
    if (!Expect('=')) return false;
    if (!StateValue(&s, pass)) return false;
    if (!Expect(';')) return false;
    pass->states.push_back(std::move(s));
    return true;
}

bool Parser::ShaderValue(StateAssignment* s, EffectPass* pass) {
    const bool vertex = s->group == StateGroup::VertexShader;
    // The flag goes up before the value is looked at, so VertexShader = NULL also counts as naming
    // a shader. The pass can then tell an explicit NULL from no assignment, though the shader
    // pointer is null in both.
    if (vertex ? pass->setsVertexShader : pass->setsPixelShader) return Fail("shader given twice in one pass");
    (vertex ? pass->setsVertexShader : pass->setsPixelShader) = true;
    if (IsWord("NULL")) {
        Advance();
        s->shader = -1;
        return true;
    }
    if (IsWord("DECL")) {
        // The stream declaration block: the input registers keep their fixed meaning.
        if (!vertex) return Fail("decl belongs to a vertex shader");
        Advance();
        if (!IsSymbol('{')) return Fail("'{' expected after decl");
        std::string ignored;
        if (!lexer_.RawBlock(&ignored)) return Fail("unclosed decl block");
        Advance();
    }
    if (!IsWord("ASM")) return Fail("asm block expected");
    Advance();
    if (!IsSymbol('{')) return Fail("'{' expected after asm");
    // Saved now, because after the block token_ is already the token behind it. The translator's
    // messages are given this line, and go round Fail, which would put its own line in front.
    const int line = token_.line;
    std::string text;
    if (!lexer_.RawBlock(&text)) return Fail("unclosed asm block");
    Advance();
    auto shader = std::make_unique<TranslatedShader>();
    std::string message;
    bool beyondLayer = false;
    if (!TranslateShader(text, shader.get(), &message, &beyondLayer)) {
        // A shader of the wrong kind stays a hard error even when it is beyond the layer; only a
        // matching one is recorded in the pass.
        if (beyondLayer && (shader->kind == ShaderKind::Vertex) == vertex) {
            // A shader the layer cannot run: the effect is made, and the
            // techniques that use this pass do not validate.
            (vertex ? pass->unrunnableVertex : pass->unrunnablePixel) =
                "shader at line " + std::to_string(line) + ", " + message;
            s->shader = -1;
            return true;
        }
        if (error_ && error_->empty()) *error_ = "shader at line " + std::to_string(line) + ", " + message;
        return false;
    }
    if ((shader->kind == ShaderKind::Vertex) != vertex) return Fail("shader of the wrong kind");
    (vertex ? pass->vertexShader : pass->pixelShader) = std::move(shader);
    // A pass holds at most one shader of each kind, so the index is 0.
    s->shader = 0;
    return true;
}

bool Parser::StateValue(StateAssignment* s, EffectPass* pass) {
    if (s->group == StateGroup::VertexShader || s->group == StateGroup::PixelShader) return ShaderValue(s, pass);
    if (IsSymbol('<')) {
        Advance();
        if (token_.kind != TokenKind::Identifier) return Fail("parameter name expected");
        const int p = model_->FindParameter(token_.text);
        if (p < 0) return Fail("unknown parameter '" + token_.text + "'");
        const ParameterType type = model_->parameters[p].type;
        const bool texture = type == ParameterType::Texture;
        if ((s->group == StateGroup::Texture) != texture) return Fail("parameter of the wrong type");
        if (type == ParameterType::String || type == ParameterType::Sampler) return Fail("parameter of the wrong type");
        // Kept as an index and not a pointer, since later declarations can make the parameter
        // vector grow and move its elements.
        s->parameter = p;
        Advance();
        return Expect('>');
    }
    if (s->group == StateGroup::Texture) {
        if (!IsWord("NULL")) return Fail("texture parameter expected");
        Advance();
        return true;
    }
    if (s->group == StateGroup::VertexConstant || s->group == StateGroup::PixelConstant ||
        s->group == StateGroup::Transform) {
        std::vector<double> values;
        if (!Numbers(&values)) return false;
        if (values.empty()) return Fail("constant values expected");
        // Four floats make a register, rounded up: 5 values need 2 registers, and the padding
        // below fills them to 8 floats. With an index of 3 they take registers 3 and 4.
        const size_t registers = (values.size() + 3) / 4;
        const int limit = s->group == StateGroup::PixelConstant ? kPixelConstants : kVertexConstants;
        if (s->group == StateGroup::Transform) {
            if (values.size() != 16) return Fail("a transform takes sixteen values");
        } else if (s->index + static_cast<int>(registers) > limit) {
            return Fail("shader constants out of range");
        }
        for (double v : values) s->floats.push_back(static_cast<float>(v));
        while (s->floats.size() % 4) s->floats.push_back(0.0f);
        return true;
    }
    // Render, stage and sampler states: a value word, words joined by '|', or a number.
    DWORD value = 0;
    bool first = true;
    for (;;) {
        DWORD part = 0;
        if (token_.kind == TokenKind::Identifier ||
            (token_.kind == TokenKind::Number && FindValueWord(s->kind, token_.text, &part))) {
            // Words that start with a digit ("1Weights") read as numbers first.
            if (!FindValueWord(s->kind, token_.text, &part)) return Fail("bad value '" + token_.text + "'");
        } else if (token_.kind == TokenKind::Number) {
            double v;
            if (!ParseNumber(token_.text, &v)) return Fail("bad number '" + token_.text + "'");
            if (s->kind == ValueKind::Float) {
                // Float states travel in a DWORD as the bits of the float, not as a converted
                // integer: 1.0 is stored as 0x3F800000. memcpy copies the bits without breaking
                // the aliasing rules.
                const float f = static_cast<float>(v);
                std::memcpy(&part, &f, sizeof part);
            } else if (s->count == -1) {
                // Direct3D 8's integer depth bias: larger values draw nearer.
                const float f = static_cast<float>(-v / 65536.0);
                std::memcpy(&part, &f, sizeof part);
            } else {
                // Whole numbers that fit 32 bits, signed or unsigned, are accepted: -1 becomes
                // 0xFFFFFFFF. The range test stands first so that the cast to long long is
                // defined.
                if (v < -2147483648.0 || v > 4294967295.0 || v != static_cast<double>(static_cast<long long>(v)))
                    return Fail("bad number '" + token_.text + "'");
                part = static_cast<DWORD>(static_cast<long long>(v));
            }
        } else {
            return Fail("state value expected");
        }
        // Parts joined by a bar are ORed: RED | GREEN | BLUE gives 1 | 2 | 4 = 7. A bar at the end
        // fails on the next turn, as no value follows.
        value = first ? part : (value | part);
        first = false;
        Advance();
        if (!IsSymbol('|')) break;
        Advance();
    }
    s->value = value;
    return true;
}

}  // namespace

int EffectModel::FindParameter(std::string_view name) const {
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == name) return static_cast<int>(i);
    return -1;
}

// The old contents of model are dropped first, without releasing texture pointers it may hold. On
// failure the model can still contain parameters and techniques read before the error, so use it
// only when true is returned.
bool ParseEffect(const char* text, size_t length, EffectModel* model, std::string* error) {
    *model = EffectModel();
    // Fail writes only into an empty string, so an old message left here would hide the new one.
    if (error) error->clear();
    // The text may end at its terminating zero before the length given.
    length = strnlen(text, length);
    Parser parser(text, length, model, error);
    return parser.Run();
}

}  // namespace kestrane::d3d9
