// Vertex layouts, drawing, clearing and reading the back buffer.
#include "GlDevice.h"
#include "ShaderProgram.h"

#include <D3D9Defaults.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kestrane::d3d9 {

namespace {

// Fills in one present attribute. The size in components goes straight to the gl*Pointer calls in
// BindAttributes, so colours pass GL_BGRA here instead of a number. The stride is not kept: it
// belongs to the stream and comes from DrawSource at draw time.
VertexAttribute Attribute(int stream, int offset, int components, GLenum type = GL_FLOAT) {
    VertexAttribute a;
    a.present = true;
    a.stream = stream;
    a.offset = offset;
    a.components = components;
    a.type = type;
    return a;
}

// Primitive count to vertex (or index) count and the OpenGL mode; 0 for a
// type OpenGL cannot draw.
UINT ElementCount(D3DPRIMITIVETYPE type, UINT primitiveCount, GLenum* mode) {
    switch (type) {
    case D3DPT_POINTLIST:
        *mode = GL_POINTS;
        break;
    case D3DPT_LINELIST:
        *mode = GL_LINES;
        break;
    case D3DPT_LINESTRIP:
        *mode = GL_LINE_STRIP;
        break;
    case D3DPT_TRIANGLELIST:
        *mode = GL_TRIANGLES;
        break;
    case D3DPT_TRIANGLESTRIP:
        *mode = GL_TRIANGLE_STRIP;
        break;
    case D3DPT_TRIANGLEFAN:
        *mode = GL_TRIANGLE_FAN;
        break;
    // *mode stays unset here, so a caller must test the returned count before it uses the mode, as
    // Draw does.
    default:
        return 0;
    }
    return D3D9VertexCount(type, primitiveCount);
}

// Bits of enabledArrays_, the record BindAttributes keeps of the client arrays that are switched
// on. The four fixed arrays take bits 0 to 3 and the texture units follow: unit 0 is bit 4, unit 2
// is bit 6.
constexpr uint32_t kArrayVertex = 1u << 0;
constexpr uint32_t kArrayNormal = 1u << 1;
constexpr uint32_t kArrayColor = 1u << 2;
constexpr uint32_t kArraySecondary = 1u << 3;
constexpr uint32_t ArrayTexCoord(int unit) { return 1u << (4 + unit); }
}  // namespace

// Bit s set when the layout reads stream s.
uint32_t StreamsRead(const VertexLayout& layout) {
    // The result is a 32-bit mask, so a.stream must stay below 32. FVF layouts use stream 0, and
    // LayoutFromDeclaration drops elements whose stream is not below kStreams.
    uint32_t streams = 0;
    auto add = [&](const VertexAttribute& a) {
        if (a.present) streams |= 1u << a.stream;
    };
    add(layout.position);
    add(layout.normal);
    add(layout.diffuse);
    add(layout.specular);
    add(layout.tweenPosition);
    add(layout.tweenNormal);
    for (const VertexAttribute& t : layout.texCoord) add(t);
    return streams;
}

// Walks the FVF fields in the fixed order Direct3D stores them in memory, all in stream 0, with
// offset as the running end of the vertex. XYZ, a normal and one two-float coordinate set give 12
// + 12 + 8 = 32. A *stride of 0 tells CurrentLayout that the code gives no usable layout, which
// includes an FVF of 0.
VertexLayout LayoutFromFvf(DWORD fvf, UINT* stride) {
    VertexLayout layout;
    int offset = 0;
    const DWORD position = fvf & D3DFVF_POSITION_MASK;
    switch (position) {
    case 0:
        break;
    case D3DFVF_XYZ:
        layout.position = Attribute(0, 0, 3);
        offset = 12;
        break;
    case D3DFVF_XYZRHW:
        layout.position = Attribute(0, 0, 4);
        layout.pretransformed = true;
        offset = 16;
        break;
    case D3DFVF_XYZW:
        layout.position = Attribute(0, 0, 4);
        offset = 16;
        break;
    default: {
        // XYZB1..XYZB5: the position, then the blend weights (the last one
        // may hold the matrix indices). Blending is not done: the world
        // matrix places the vertex.
        const int betas = static_cast<int>((position - D3DFVF_XYZ) / 2);
        if (betas < 1 || betas > 5) {
            *stride = 0;
            return layout;
        }
        layout.position = Attribute(0, 0, 3);
        offset = 12 + 4 * betas;
        break;
    }
    }
    // From here on the order of the tests is the memory order of the fields. Swapping two of them
    // would give the later attributes wrong offsets.
    if (fvf & D3DFVF_NORMAL) {
        layout.normal = Attribute(0, offset, 3);
        offset += 12;
    }
    // The point size is not read, but its four bytes must be stepped over or the colours and
    // coordinates after it would shift.
    if (fvf & D3DFVF_PSIZE) offset += 4;
    if (fvf & D3DFVF_DIFFUSE) {
        // A D3DCOLOR lies in memory as blue, green, red, alpha. GL_BGRA as the size makes OpenGL
        // take the bytes in that order.
        layout.diffuse = Attribute(0, offset, GL_BGRA, GL_UNSIGNED_BYTE);
        offset += 4;
    }
    if (fvf & D3DFVF_SPECULAR) {
        layout.specular = Attribute(0, offset, GL_BGRA, GL_UNSIGNED_BYTE);
        offset += 4;
    }
    const int sets = static_cast<int>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    // The count field is four bits wide and can name more sets than texCoord has room for. Such a
    // code is refused through the zero stride before the loop could write past the array.
    if (sets > VertexLayout::kMaxTexCoords) {
        *stride = 0;
        return layout;
    }
    for (int i = 0; i < sets; ++i) {
        // Each set has a two-bit code starting at bit 16, and code 0 means two floats, so an FVF
        // without size flags gets plain 2D coordinates. For set 1 the code sits in bits 18 and 19;
        // a 1 there means three floats, 12 bytes.
        static constexpr int kComponents[4] = {2, 3, 4, 1};  // the TEXCOORDSIZE codes
        const int components = kComponents[(fvf >> (16 + 2 * i)) & 3];
        layout.texCoord[i] = Attribute(0, offset, components);
        offset += 4 * components;
    }
    *stride = static_cast<UINT>(offset);
    return layout;
}

// Translates a vertex declaration element by element. Offsets and streams are taken as given, so
// elements may come in any order, and when two name the same usage and index the later one wins.
// No stride is worked out: it comes from the stream bindings or from the caller of
// DrawPrimitiveUP.
VertexLayout LayoutFromDeclaration(const std::vector<D3DVERTEXELEMENT9>& elements) {
    VertexLayout layout;
    for (const D3DVERTEXELEMENT9& e : elements) {
        // Keeps a.stream a valid index into the per-stream arrays of DrawSource and a valid shift
        // in StreamsRead.
        if (e.Stream >= GlDevice::kStreams) continue;
        VertexAttribute a = Attribute(e.Stream, e.Offset, 0);
        switch (e.Type) {
        case D3DDECLTYPE_FLOAT1:
        case D3DDECLTYPE_FLOAT2:
        case D3DDECLTYPE_FLOAT3:
        case D3DDECLTYPE_FLOAT4:
            // The four float types have consecutive values, so the distance from FLOAT1 gives the
            // size: FLOAT3 is 2 past it, hence 3 components.
            a.components = e.Type - D3DDECLTYPE_FLOAT1 + 1;
            break;
        case D3DDECLTYPE_D3DCOLOR:
            a.components = GL_BGRA;
            a.type = GL_UNSIGNED_BYTE;
            break;
        case D3DDECLTYPE_UBYTE4:
        case D3DDECLTYPE_UBYTE4N:
            a.components = 4;
            a.type = GL_UNSIGNED_BYTE;
            break;
        case D3DDECLTYPE_SHORT2:
        case D3DDECLTYPE_SHORT2N:
            a.components = 2;
            a.type = GL_SHORT;
            break;
        case D3DDECLTYPE_SHORT4:
        case D3DDECLTYPE_SHORT4N:
            a.components = 4;
            a.type = GL_SHORT;
            break;
        default:
            // This continues the element loop, not the switch, so the element is left out of the
            // layout altogether.
            continue;  // types the fixed function cannot read
        }
        switch (e.Usage) {
        // Index 0 is the ordinary position and index 1 the second one that TweenVertices blends
        // towards. Normals follow the same pairing below.
        case D3DDECLUSAGE_POSITION:
            if (e.UsageIndex == 0) layout.position = a;
            if (e.UsageIndex == 1) layout.tweenPosition = a;
            break;
        case D3DDECLUSAGE_POSITIONT:
            layout.position = a;
            // Makes Draw send the vertices through PretransformVertices, as an FVF with XYZRHW
            // does.
            layout.pretransformed = true;
            break;
        case D3DDECLUSAGE_NORMAL:
            if (e.UsageIndex == 0) layout.normal = a;
            if (e.UsageIndex == 1) layout.tweenNormal = a;
            break;
        case D3DDECLUSAGE_COLOR:
            if (e.UsageIndex == 0) layout.diffuse = a;
            if (e.UsageIndex == 1) layout.specular = a;
            break;
        case D3DDECLUSAGE_TEXCOORD:
            if (e.UsageIndex < VertexLayout::kMaxTexCoords) layout.texCoord[e.UsageIndex] = a;
            break;
        default:
            break;
        }
    }
    return layout;
}

// A declaration takes precedence over the FVF code. The FVF layout is parsed again when the code
// differs from the one last parsed, so repeated draws reuse it. The pointer refers to a member of
// the device and its contents change with the next parse. Null means the FVF gives no drawable
// layout, and the draw calls turn that into D3DERR_INVALIDCALL.
const VertexLayout* GlDevice::CurrentLayout() {
    if (declaration_) return &declarationLayout_;
    if (fvf_ != fvfLayoutCode_) {
        fvfLayout_ = LayoutFromFvf(fvf_, &fvfLayoutStride_);
        fvfLayoutCode_ = fvf_;
    }
    return fvfLayoutStride_ > 0 ? &fvfLayout_ : nullptr;
}

// Draws from the caller's memory by passing it as the client pointer of stream 0. The other
// streams stay empty, so Draw refuses a layout that reads them. OpenGL reads client arrays during
// the draw call itself, so data has to last no longer than this call.
HRESULT GlDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* data, UINT stride) {
    if (!data || stride == 0) return D3DERR_INVALIDCALL;
    // Direct3D unbinds stream 0 after drawing from memory.
    SafeRelease(streams_[0].buffer);
    // Clears the stride and offset along with the released pointer. This comes before the lost_
    // test, so a lost device also ends up with stream 0 unbound.
    streams_[0] = {};
    if (lost_) return D3D_OK;
    const VertexLayout* layout = CurrentLayout();
    if (!layout) return D3DERR_INVALIDCALL;
    DrawSource source;
    source.layout = layout;
    source.client[0] = static_cast<const uint8_t*>(data);
    source.stride[0] = stride;
    const UINT vertexCount = D3D9VertexCount(type, primitiveCount);
    return Draw(type, primitiveCount, source, vertexCount, 0, 0, 0);
}

// Draws without indices from the bound streams. While the device is lost it reports success and
// draws nothing, as the other draw calls do.
HRESULT GlDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    if (lost_) return D3D_OK;
    const VertexLayout* layout = CurrentLayout();
    if (!layout || !streams_[0].buffer) return D3DERR_INVALIDCALL;
    const UINT vertexCount = D3D9VertexCount(type, primitiveCount);
    DrawSource source;
    source.layout = layout;
    for (int s = 0; s < kStreams; ++s) {
        if (!streams_[s].buffer) continue;
        source.buffer[s] = streams_[s].buffer;
        source.stride[s] = streams_[s].stride;
        // The start vertex is folded into the byte offset, so Draw can begin at vertex 0 for
        // either kind of source. With a stream offset of 64, a stride of 32 and startVertex 10 the
        // offset becomes 384.
        source.offset[s] = streams_[s].offset + startVertex * streams_[s].stride;
        if (static_cast<uint64_t>(source.offset[s]) + static_cast<uint64_t>(vertexCount) * source.stride[s] >
            streams_[s].buffer->Length())
            return D3DERR_INVALIDCALL;
    }
    return Draw(type, primitiveCount, source, vertexCount, 0, 0, 0);
}

// The vertex range is not used: Direct3D's drivers read what the indices
// name, so the indices are checked against the buffers themselves.
HRESULT GlDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT, UINT, UINT startIndex,
                                       UINT primitiveCount) {
    if (lost_) return D3D_OK;
    const VertexLayout* layout = CurrentLayout();
    if (!layout || !indices_ || !streams_[0].buffer) return D3DERR_INVALIDCALL;
    const UINT indexCount = D3D9VertexCount(type, primitiveCount);
    const bool wide = indices_->IndexFormat() == D3DFMT_INDEX32;
    // The length is divided by the index size so the comparison below is made in whole indices. A
    // 12-byte buffer of 16-bit indices holds 6: three indices from startIndex 3 fit, three from
    // startIndex 4 do not.
    const UINT indexSize = wide ? 4 : 2;
    if (static_cast<uint64_t>(startIndex) + indexCount > indices_->Length() / indexSize) return D3DERR_INVALIDCALL;
    DrawSource source;
    source.layout = layout;
    // The largest value stands for "not known yet". Draw lowers it to what the smallest stream
    // that the layout reads can hold, and checks the indices against that.
    const UINT vertexCount = 0xffffffffu;
    for (int s = 0; s < kStreams; ++s) {
        if (!streams_[s].buffer) continue;
        // The base vertex becomes part of each stream's byte offset, so the indices themselves
        // stay as they are. It may be negative, hence the signed 64-bit sum: offset 320, base -10
        // and stride 32 give 0, which is accepted, while base -11 gives -32 and is refused.
        const int64_t offset = static_cast<int64_t>(streams_[s].offset) +
                               static_cast<int64_t>(baseVertexIndex) * static_cast<int64_t>(streams_[s].stride);
        if (offset < 0 || offset > streams_[s].buffer->Length()) return D3DERR_INVALIDCALL;
        source.buffer[s] = streams_[s].buffer;
        source.stride[s] = streams_[s].stride;
        source.offset[s] = static_cast<UINT>(offset);
    }
    return Draw(type, primitiveCount, source, vertexCount, indices_->Name(), wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                startIndex * indexSize);
}

// Common end of the three draw calls. An indexBuffer of 0 means the vertices are read in order.
// The order of steps matters: the streams are checked, wrapped triangles are expanded, positions
// are computed on the CPU from the expanded data, and BindAttributes then picks up whatever those
// steps left in source. That is why source is passed by reference and changed on the way.
HRESULT GlDevice::Draw(D3DPRIMITIVETYPE type, UINT primitiveCount, DrawSource& source, UINT vertexCount,
                       GLuint indexBuffer, GLenum indexType, UINT indexOffset) {
    // Held draws count as done: they return success before the arguments are looked at. Clear also
    // does nothing while drawsHeld_ is set.
    if (drawsHeld_) return D3D_OK;
    GLenum mode;
    UINT count = ElementCount(type, primitiveCount, &mode);
    // A count of 0 has two causes. No primitives of a known type is a valid call that draws
    // nothing; a type outside the enumeration is an error.
    if (count == 0) return type >= D3DPT_POINTLIST && type <= D3DPT_TRIANGLEFAN ? D3D_OK : D3DERR_INVALIDCALL;
    const VertexLayout& layout = *source.layout;
    // Without a second position, or with vertices already in screen space, there is nothing to
    // blend, and the draw goes on with the first position alone.
    const bool tween = renderStates_[D3DRS_VERTEXBLEND] == D3DVBF_TWEENING && layout.tweenPosition.present &&
                       layout.position.present && !layout.pretransformed;
    // Every stream the layout reads must be there, and no index may reach
    // past the vertices its buffers hold.
    const uint32_t streamsRead = StreamsRead(layout);
    for (int s = 0; s < kStreams; ++s) {
        if (!(streamsRead & (1u << s))) continue;
        if (!source.client[s] && !source.buffer[s]) return D3DERR_INVALIDCALL;
        // Caller memory has no known length, so buffers alone lower the limit. A stride of 0 is
        // left out because it would divide by zero. A 1000-byte buffer with offset 40 and stride
        // 32 holds (1000 - 40) / 32 = 30 vertices.
        if (source.buffer[s] && source.stride[s] > 0)
            vertexCount = std::min(vertexCount, (source.buffer[s]->Length() - source.offset[s]) / source.stride[s]);
    }
    // indexOffset is in bytes; dividing by the index size turns it back into the number of the
    // first index. The test on indexBuffer comes first, so indices_ is not touched in a draw
    // without indices.
    if (indexBuffer && !indices_->IndicesBelow(indexOffset / indices_->IndexSize(), count, vertexCount))
        return D3DERR_INVALIDCALL;
    // OpenGL interpolates coordinates straight across: triangles with
    // wrapped coordinate sets are drawn from copies that take the short way.
    const bool triangles = mode == GL_TRIANGLES || mode == GL_TRIANGLE_STRIP || mode == GL_TRIANGLE_FAN;
    if (triangles && !(program_ && program_->Vertex()) && WrappedCoordinates(layout) != 0) {
        // From here on this is a plain triangle list without indices, so count, mode and
        // indexBuffer must change together. A strip of 4 triangles goes from 6 vertices to 12.
        count = UnwrapTriangles(type, primitiveCount, source, indexBuffer, indexOffset);
        vertexCount = count;
        mode = GL_TRIANGLES;
        indexBuffer = 0;
    }
    // BindAttributes prefers a client pointer to a buffer, and the stream offset is already added
    // to it here. Streams that UnwrapTriangles replaced have a client pointer and are left alone.
    // In an indexed draw all vertices up to vertexCount are computed, in their old order, so the
    // indices still fit.
    if (layout.pretransformed || tween) {
        // Computed on the CPU: every stream is read from the layer's copy.
        for (int s = 0; s < kStreams; ++s)
            if (!source.client[s] && source.buffer[s]) source.client[s] = source.buffer[s]->Data() + source.offset[s];
        if (layout.pretransformed)
            PretransformVertices(source, vertexCount);
        else
            TweenVertices(source, vertexCount);
    }
    // Both calls must follow the CPU steps above, because BindAttributes hands OpenGL the pointers
    // found in source at this moment.
    ApplyState(layout);
    BindAttributes(source);
    // EndProgramDraw is called after a failed begin as well as after a finished draw, so it has to
    // cope with both.
    if (program_ && !BeginProgramDraw(source)) {
        // The pass's program cannot run: nothing is drawn, and the caller is told.
        EndProgramDraw();
        return D3DERR_INVALIDCALL;
    }
    if (indexBuffer) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
        // With an element buffer bound, the last argument is a byte offset into that buffer, not
        // an address.
        glDrawElements(mode, static_cast<GLsizei>(count), indexType,
                       reinterpret_cast<const void*>(static_cast<uintptr_t>(indexOffset)));
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    } else {
        glDrawArrays(mode, 0, static_cast<GLsizei>(count));
    }
    if (program_) EndProgramDraw();
    return D3D_OK;
}

// Gives one bit per coordinate set that needs unwrapping. The low four bits of a WRAP state are
// its flags, one per coordinate. Sets that are not floats are passed over because UnwrapTriangles
// edits the values as floats.
uint32_t GlDevice::WrappedCoordinates(const VertexLayout& layout) const {
    static constexpr D3DRENDERSTATETYPE kWrap[VertexLayout::kMaxTexCoords] = {
        D3DRS_WRAP0, D3DRS_WRAP1, D3DRS_WRAP2, D3DRS_WRAP3, D3DRS_WRAP4, D3DRS_WRAP5, D3DRS_WRAP6, D3DRS_WRAP7};
    uint32_t wrapped = 0;
    for (int set = 0; set < VertexLayout::kMaxTexCoords; ++set) {
        const VertexAttribute& t = layout.texCoord[set];
        if (t.present && t.type == GL_FLOAT && (renderStates_[kWrap[set]] & 0xf) != 0) wrapped |= 1u << set;
    }
    return wrapped;
}

// Gives every triangle corner its own copy of its vertex, then shifts the wrapped coordinates in
// the copies. Shared vertices would not do, since two neighbouring triangles may need different
// values at the same corner. The copies live in unwrapped_ and source points into them, so they
// must stay untouched until the draw is issued. The caller has to draw the returned count as a
// list without indices.
UINT GlDevice::UnwrapTriangles(D3DPRIMITIVETYPE type, UINT primitiveCount, DrawSource& source, GLuint indexBuffer,
                               UINT indexOffset) {
    static constexpr D3DRENDERSTATETYPE kWrap[VertexLayout::kMaxTexCoords] = {
        D3DRS_WRAP0, D3DRS_WRAP1, D3DRS_WRAP2, D3DRS_WRAP3, D3DRS_WRAP4, D3DRS_WRAP5, D3DRS_WRAP6, D3DRS_WRAP7};
    const VertexLayout& layout = *source.layout;
    const UINT count = 3 * primitiveCount;
    // The vertex each corner of each triangle reads, in Direct3D's winding.
    auto corner = [&](UINT triangle, int k) -> UINT {
        // A triangle list needs no change: triangle 2 has corners 6, 7 and 8. Strips and fans
        // replace the value below.
        UINT position = 3 * triangle + static_cast<UINT>(k);
        if (type == D3DPT_TRIANGLESTRIP) {
            position = triangle + static_cast<UINT>(k);
            // Odd strip triangles run the other way round, so their first two corners are swapped
            // to keep the facing. Triangle 1 becomes 2, 1, 3 and triangle 2 stays 2, 3, 4.
            if ((triangle & 1) && k < 2) position = triangle + static_cast<UINT>(1 - k);
        } else if (type == D3DPT_TRIANGLEFAN) {
            // All fan triangles share vertex 0: triangle 2 reads 0, 3, 4.
            position = k == 0 ? 0 : triangle + static_cast<UINT>(k);
        }
        if (!indexBuffer) return position;
        const uint8_t* indices = indices_->Data() + indexOffset;
        if (indices_->IndexSize() == 4) {
            uint32_t index;
            std::memcpy(&index, indices + 4 * position, 4);
            return index;
        }
        uint16_t index;
        std::memcpy(&index, indices + 2 * position, 2);
        return index;
    };
    const uint32_t streamsRead = StreamsRead(layout);
    for (int s = 0; s < kStreams; ++s) {
        if (!(streamsRead & (1u << s))) continue;
        // source.offset already holds the start or base vertex, so the numbers from corner() count
        // from this address.
        const uint8_t* base = source.client[s] ? source.client[s] : source.buffer[s]->Data() + source.offset[s];
        const UINT stride = source.stride[s];
        std::vector<uint8_t>& out = unwrapped_[s];
        // Sized before the pointer is stored in source.client below, since a resize may move the
        // memory.
        out.resize(static_cast<size_t>(count) * stride);
        for (UINT t = 0; t < primitiveCount; ++t)
            for (int k = 0; k < 3; ++k)
                std::memcpy(&out[(3 * static_cast<size_t>(t) + k) * stride],
                            base + static_cast<size_t>(corner(t, k)) * stride, stride);
        // The stream now reads from the copy, which starts at its first vertex, so the old offset
        // must go. The stride is kept, and the attribute offsets of the layout therefore still
        // hold.
        source.client[s] = out.data();
        source.buffer[s] = nullptr;
        source.offset[s] = 0;
    }
    // Each wrapped component of the second and third corners moves by whole
    // turns to within half a turn of the first corner's.
    const uint32_t wrapped = WrappedCoordinates(layout);
    for (int set = 0; set < VertexLayout::kMaxTexCoords; ++set) {
        if (!(wrapped & (1u << set))) continue;
        const VertexAttribute& a = layout.texCoord[set];
        const DWORD axes = renderStates_[kWrap[set]];
        const UINT stride = source.stride[a.stream];
        uint8_t* data = unwrapped_[a.stream].data();
        for (UINT t = 0; t < primitiveCount; ++t) {
            // The first corner is the fixed point of its triangle and is not changed itself.
            float first[4] = {};
            std::memcpy(first, data + 3 * static_cast<size_t>(t) * stride + a.offset,
                        sizeof(float) * static_cast<size_t>(a.components));
            for (int k = 1; k < 3; ++k) {
                uint8_t* at = data + (3 * static_cast<size_t>(t) + k) * stride + a.offset;
                float v[4] = {};
                std::memcpy(v, at, sizeof(float) * static_cast<size_t>(a.components));
                // std::round gives the whole turns between the two values. With a first corner at
                // 0.9 and this one at 0.1 the difference is -0.8, which rounds to -1, so 0.1
                // becomes 1.1 and the triangle spans 0.2 instead of 0.8. Components whose flag is
                // clear keep their value.
                for (int c = 0; c < a.components && c < 4; ++c)
                    if (axes & (1u << c)) v[c] -= std::round(v[c] - first[c]);
                std::memcpy(at, v, sizeof(float) * static_cast<size_t>(a.components));
            }
        }
    }
    return count;
}

// Turns screen-space positions with a reciprocal w into homogeneous ones, written to scratch_.
// Draw must have set the client pointer of the position's stream first. The result overrides the
// layout's position in BindAttributes; the other attributes are still read from their streams.
void GlDevice::PretransformVertices(DrawSource& source, UINT vertexCount) {
    const VertexAttribute& p = source.layout->position;
    const uint8_t* base = source.client[p.stream];
    const UINT stride = source.stride[p.stream];
    scratch_.resize(static_cast<size_t>(vertexCount) * 16);
    auto* out = reinterpret_cast<float*>(scratch_.data());
    for (UINT i = 0; i < vertexCount; ++i) {
        float v[4];
        std::memcpy(v, base + static_cast<size_t>(i) * stride + p.offset, sizeof v);
        // rhw is 1/w: giving OpenGL (x, y, z, 1) * w keeps texturing perspective-correct.
        const float w = (v[3] > 0.0f && std::isfinite(1.0f / v[3])) ? 1.0f / v[3] : 1.0f;
        // For x = 320 and rhw = 0.5, w is 2 and x is stored as 640; OpenGL's division by w brings
        // back 320. An rhw that is zero, negative, not a number or too small to invert gets w = 1,
        // which leaves the position as it is.
        out[4 * i + 0] = v[0] * w;
        out[4 * i + 1] = v[1] * w;
        out[4 * i + 2] = v[2] * w;
        out[4 * i + 3] = w;
    }
    source.position = out;
    source.positionComponents = 4;
    source.positionStride = 16;
}

// Blends the two positions, and the two normals if both are there, into scratch_. Like
// PretransformVertices it reads through the client pointers that Draw has set, and leaves its
// result in source for BindAttributes.
void GlDevice::TweenVertices(DrawSource& source, UINT vertexCount) {
    // Direct3D tweening: v = v1 * (1 - factor) + v2 * factor, for positions and normals.
    const VertexLayout& layout = *source.layout;
    const float factor = AsFloat(renderStates_[D3DRS_TWEENFACTOR]);
    // With one normal missing source.normal is not set here, and BindAttributes falls back to the
    // layout's own first normal, if any.
    const bool normals = layout.normal.present && layout.tweenNormal.present;
    // Six floats a vertex: the position in the first three, the normal in the last three. The
    // space for the normal is there even when it is not filled, so the stride is 24 either way.
    scratch_.resize(static_cast<size_t>(vertexCount) * 24);
    auto* out = reinterpret_cast<float*>(scratch_.data());
    auto read = [&](const VertexAttribute& a, UINT i, float v[3]) {
        std::memcpy(v, source.client[a.stream] + static_cast<size_t>(i) * source.stride[a.stream] + a.offset,
                    3 * sizeof(float));
    };
    for (UINT i = 0; i < vertexCount; ++i) {
        float a[3], b[3];
        read(layout.position, i, a);
        read(layout.tweenPosition, i, b);
        // Written as a + (b - a) * factor, which equals the weighted sum: 10 and 20 with a factor
        // of 0.25 give 12.5.
        for (int k = 0; k < 3; ++k) out[6 * i + k] = a[k] + (b[k] - a[k]) * factor;
        if (normals) {
            read(layout.normal, i, a);
            read(layout.tweenNormal, i, b);
            for (int k = 0; k < 3; ++k) out[6 * i + 3 + k] = a[k] + (b[k] - a[k]) * factor;
        }
    }
    source.position = out;
    source.positionComponents = 3;
    source.positionStride = 24;
    if (normals) {
        source.normal = out + 3;
        source.normalStride = 24;
    }
}

// Points OpenGL's fixed-function arrays at the data in source and switches arrays on or off where
// they differ from the last draw. A gl*Pointer call records the buffer bound at that moment, so
// the right buffer, or 0 for CPU memory, has to be bound before each one.
void GlDevice::BindAttributes(const DrawSource& source) {
    const VertexLayout& layout = *source.layout;
    // A starting value that matches none of the names in use, so the first bind() goes through
    // whatever was bound before.
    GLuint boundBuffer = 0xffffffffu;
    auto bind = [&](GLuint name) {
        if (name != boundBuffer) {
            glBindBuffer(GL_ARRAY_BUFFER, name);
            boundBuffer = name;
        }
    };
    // The pointer of an attribute: into CPU memory, or an offset into the buffer object.
    auto pointer = [&](const VertexAttribute& a) -> const void* {
        const int s = a.stream;
        // The client pointer wins over the buffer. Its stream offset is already included, so the
        // attribute's own offset is all that is added.
        if (source.client[s]) {
            bind(0);
            return source.client[s] + a.offset;
        }
        bind(source.buffer[s] ? source.buffer[s]->Name() : 0);
        return reinterpret_cast<const void*>(static_cast<uintptr_t>(source.offset[s] + a.offset));
    };
    auto stride = [&](const VertexAttribute& a) { return static_cast<GLsizei>(source.stride[a.stream]); };

    uint32_t wanted = 0;
    if (source.position) {
        bind(0);
        glVertexPointer(source.positionComponents, GL_FLOAT, static_cast<GLsizei>(source.positionStride),
                        source.position);
        wanted |= kArrayVertex;
    } else if (layout.position.present) {
        // Taken in a statement of its own because pointer() also binds the buffer, which must be
        // done before glVertexPointer runs.
        const void* p = pointer(layout.position);
        glVertexPointer(layout.position.components, layout.position.type, stride(layout.position), p);
        wanted |= kArrayVertex;
    }
    if (source.normal) {
        bind(0);
        glNormalPointer(GL_FLOAT, static_cast<GLsizei>(source.normalStride), source.normal);
        wanted |= kArrayNormal;
    } else if (layout.normal.present) {
        const void* p = pointer(layout.normal);
        glNormalPointer(layout.normal.type, stride(layout.normal), p);
        wanted |= kArrayNormal;
    } else {
        glNormal3f(0.0f, 0.0f, 0.0f);  // Direct3D lights a vertex without a normal with a zero one
    }
    if (layout.diffuse.present) {
        const void* p = pointer(layout.diffuse);
        glColorPointer(layout.diffuse.components, layout.diffuse.type, stride(layout.diffuse), p);
        wanted |= kArrayColor;
    } else {
        // Set on each such draw: OpenGL leaves the current colour undefined after a draw that had
        // the colour array enabled.
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);  // a vertex without a colour is white
    }
    if (layout.specular.present) {
        const void* p = pointer(layout.specular);
        glSecondaryColorPointer(layout.specular.components, layout.specular.type, stride(layout.specular), p);
        wanted |= kArraySecondary;
    } else {
        glSecondaryColor3f(0.0f, 0.0f, 0.0f);
    }
    // The two ! operators reduce the masked bits to true or false, so OpenGL is called just when
    // the state changes.
    if (!(wanted & kArrayVertex) != !(enabledArrays_ & kArrayVertex)) {
        if (wanted & kArrayVertex)
            glEnableClientState(GL_VERTEX_ARRAY);
        else
            glDisableClientState(GL_VERTEX_ARRAY);
    }
    const struct {
        uint32_t bit;
        GLenum array;
    } fixedArrays[] = {
        {kArrayNormal, GL_NORMAL_ARRAY}, {kArrayColor, GL_COLOR_ARRAY}, {kArraySecondary, GL_SECONDARY_COLOR_ARRAY}};
    for (const auto& a : fixedArrays) {
        if (!(wanted & a.bit) == !(enabledArrays_ & a.bit)) continue;
        if (wanted & a.bit)
            glEnableClientState(a.array);
        else
            glDisableClientState(a.array);
    }
    // Each texture unit reads the coordinate set its stage's TEXCOORDINDEX names.
    for (int unit = 0; unit < kStages; ++unit) {
        const uint32_t bit = ArrayTexCoord(unit);
        // The low 16 bits name the coordinate set; the bits above them hold the coordinate
        // generation mode. Several units may read the same set.
        const int set = static_cast<int>(stageStates_[unit][D3DTSS_TEXCOORDINDEX] & 0xffff);
        const bool use = unit < enabledUnits_ && set < VertexLayout::kMaxTexCoords && layout.texCoord[set].present;
        // A unit that is unused and already off is skipped before its client unit is selected. One
        // that was on and is no longer used goes on to be switched off.
        if (!use && !(enabledArrays_ & bit)) continue;
        glClientActiveTexture(GL_TEXTURE0 + unit);
        if (use) {
            const VertexAttribute& t = layout.texCoord[set];
            const void* p = pointer(t);
            glTexCoordPointer(t.components, t.type, stride(t), p);
            if (!(enabledArrays_ & bit)) glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            wanted |= bit;
        } else {
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
    }
    glClientActiveTexture(GL_TEXTURE0);
    // Must match what OpenGL has enabled, since the next call compares against it. Code that
    // toggles these arrays elsewhere has to keep it in step.
    enabledArrays_ = wanted;
    bind(0);
}

// Clears the target, depth and stencil through the scissor box, one glClear per rectangle. The
// argument checks come before the lost_ and drawsHeld_ tests, so a wrong call is reported in those
// states too.
HRESULT GlDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depthStencil_) return D3DERR_INVALIDCALL;
    // The check above has already refused a stencil clear without a depth surface, so
    // depthStencil_ can be read here.
    if ((flags & D3DCLEAR_STENCIL) && StencilBits(depthStencil_->Format()) == 0) return D3DERR_INVALIDCALL;
    if (count > 0 && !rects) return D3DERR_INVALIDCALL;
    if (lost_ || drawsHeld_) return D3D_OK;
    // glClear works on the framebuffer bound now, so a pending change of target must be applied
    // first.
    if (dirty_ & kDirtyFramebuffer) ApplyFramebuffer();
    GLbitfield bits = 0;
    if (flags & D3DCLEAR_TARGET) bits |= GL_COLOR_BUFFER_BIT;
    // Depth and stencil are dropped quietly when the applied framebuffer has none available; a
    // target clear in the same call still happens.
    if ((flags & D3DCLEAR_ZBUFFER) && appliedDepthAvailable_) bits |= GL_DEPTH_BUFFER_BIT;
    if ((flags & D3DCLEAR_STENCIL) && appliedDepthAvailable_) bits |= GL_STENCIL_BUFFER_BIT;
    if (!bits) return D3D_OK;
    // Direct3D clears whatever the write masks say.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xffffffffu);
    // A D3DCOLOR holds alpha in the top byte, then red, green and blue. 0xFF336699 gives red 0.2,
    // green 0.4, blue 0.6 and alpha 1.
    glClearColor(static_cast<float>((color >> 16) & 0xff) / 255.0f, static_cast<float>((color >> 8) & 0xff) / 255.0f,
                 static_cast<float>(color & 0xff) / 255.0f, static_cast<float>((color >> 24) & 0xff) / 255.0f);
    glClearDepth(std::clamp(z, 0.0f, 1.0f));
    glClearStencil(static_cast<GLint>(stencil & 0xff));
    // glClear ignores the viewport but obeys the scissor box, which is how the clear is kept to a
    // rectangle.
    glEnable(GL_SCISSOR_TEST);
    const LONG height = static_cast<LONG>(TargetHeight());
    auto clearRect = [&](LONG x1, LONG y1, LONG x2, LONG y2) {
        // Only the part inside the viewport is cleared.
        x1 = std::max(x1, static_cast<LONG>(viewport_.X));
        y1 = std::max(y1, static_cast<LONG>(viewport_.Y));
        x2 = std::min(x2, static_cast<LONG>(viewport_.X + viewport_.Width));
        y2 = std::min(y2, static_cast<LONG>(viewport_.Y + viewport_.Height));
        // A rectangle outside the viewport, or an empty or reversed one, would give glScissor a
        // zero or negative size.
        if (x1 >= x2 || y1 >= y2) return;
        // OpenGL counts rows from the bottom. In a target 480 high, the rows 10 to 50 start at 480
        // - 50 = 430. When flipped_ is set the rows are used as they come.
        glScissor(x1, flipped_ ? y1 : height - y2, x2 - x1, y2 - y1);
        glClear(bits);
    };
    if (count == 0) {
        clearRect(0, 0, static_cast<LONG>(TargetWidth()), height);
    } else {
        for (DWORD i = 0; i < count; ++i) clearRect(rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2);
    }
    glDisable(GL_SCISSOR_TEST);
    // The masks and the scissor test were changed directly, so the state groups they belong to are
    // marked to be set again before the next draw.
    dirty_ |= kDirtyBlend | kDirtyDepth | kDirtyStencil | kDirtyViewport;
    return D3D_OK;
}

// GL_MESA_pack_invert's pixel-store name.
constexpr GLenum kPackInvertMesa = 0x8758;

// Copies the window's back buffer into pixels, top row first, in the back buffer's own format.
// Rows follow each other without padding, so *pitch is just the width times the pixel size.
void GlDevice::ReadBackBuffer(std::vector<uint8_t>& pixels, int* pitch) {
    const int width = static_cast<int>(present_.BackBufferWidth);
    const int height = static_cast<int>(present_.BackBufferHeight);
    const D3DFORMAT format = backBuffer_->Format();
    const int bytesPerPixel = (format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5) ? 2 : 4;
    *pitch = width * bytesPerPixel;
    // The size of a row as read from OpenGL, four bytes a pixel. For the 16-bit formats it is
    // twice *pitch, so the two must not be mixed up.
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    // The 32-bit formats are OpenGL's BGRA bytes: read in place, no second
    // frame-sized buffer. They are read as one 32-bit word a pixel, alpha
    // in the top byte: Direct3D's A8R8G8B8 and the software renderer's own
    // layout, which it hands over quickest.
    std::vector<uint8_t> bgra;
    uint8_t* read = nullptr;
    if (bytesPerPixel == 4) {
        pixels.resize(rowBytes * height);
        read = pixels.data();
    } else {
        bgra.resize(rowBytes * height);
        read = bgra.data();
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    // OpenGL's row 0 is the bottom one; Direct3D's the top one. Where the
    // driver can hand the rows over top first, the read itself turns them.
    const bool inverted = bytesPerPixel == 4 && ContextInfo().packInvert;
    // Pixel-store settings persist, so this one is switched back right after the read; otherwise
    // later reads would come out upside down.
    if (inverted) glPixelStorei(kPackInvertMesa, GL_TRUE);
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, read);
    if (inverted) glPixelStorei(kPackInvertMesa, GL_FALSE);
    // The read above needed the default framebuffer; with flipped_ set, the read binding goes back
    // to framebuffer_.
    if (flipped_) glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    if (bytesPerPixel == 4) {
        std::vector<uint8_t> row(inverted ? 0 : rowBytes);
        // Swaps rows from the outside in. With a height of 5, rows 0 and 4 and rows 1 and 3 change
        // places and the middle row stays.
        for (int y = 0; !inverted && y < height / 2; ++y) {
            uint8_t* top = read + static_cast<size_t>(y) * rowBytes;
            uint8_t* bottom = read + static_cast<size_t>(height - 1 - y) * rowBytes;
            std::memcpy(row.data(), top, rowBytes);
            std::memcpy(top, bottom, rowBytes);
            std::memcpy(bottom, row.data(), rowBytes);
        }
        // Without alpha bits in the window, OpenGL reads alpha as 1: every
        // fourth byte is 0xff already.
        if (format != D3DFMT_A8R8G8B8 && ContextInfo().alphaBits != 0)
            for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 0xff;
        return;
    }
    pixels.assign(static_cast<size_t>(*pitch) * height, 0);
    for (int y = 0; y < height; ++y) {
        // The 16-bit path turns the image while converting, by taking the source rows from the
        // last to the first.
        const uint8_t* src = read + static_cast<size_t>(height - 1 - y) * rowBytes;
        uint8_t* dst = pixels.data() + static_cast<size_t>(y) * *pitch;
        for (int x = 0; x < width; ++x, src += 4) {
            const unsigned b = src[0], g = src[1], r = src[2];
            // Keeps the top bits of each channel. Red 255, green 128, blue 0 becomes 31, 32, 0 in
            // R5G6B5, or 0xFC00, and 31, 16, 0 in X1R5G5B5, or 0x7E00, where the unused top bit
            // stays 0.
            const unsigned v = format == D3DFMT_R5G6B5 ? ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)
                                                       : ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
            // Low byte first, the order a 16-bit pixel has in Direct3D's memory.
            dst[2 * x + 0] = static_cast<uint8_t>(v & 0xff);
            dst[2 * x + 1] = static_cast<uint8_t>(v >> 8);
        }
    }
}

}  // namespace kestrane::d3d9
