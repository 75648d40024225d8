/*
 * Rewrites a 3DS chunk stream so that only chunks whose sizes, counts and indices were checked
 * reach the output, in the form lib3ds reads. sanitise3ds hands the input to a Sanitiser, whose
 * handlers descend through forEachChild and append what they keep to layout.stream through a
 * Writer. Mesh names, valences and material names are recorded as their chunks are written.
 * Keyframer nodes are only gathered during the walk, and are written after it, once their parent
 * links have been checked together. A false from any handler stops the whole walk, and the caller
 * then gets an empty layout.
 */
#include "model/ThreeDsChunks.h"

#include "model/ReaderSupport.h"
#include "platform/Bounds.h"

#include <algorithm>
#include <functional>
#include <unordered_map>

namespace model::detail {
namespace {

using platform::sectionFits;

// The 16-bit underlying type lets ids from the file be compared directly. Listing an id here does
// not keep it: the walks drop whatever no handler copies.
enum Chunk : uint16_t {
    ColourF = 0x0010,
    Colour24 = 0x0011,
    LinColour24 = 0x0012,
    LinColourF = 0x0013,
    IntPercentage = 0x0030,
    MeshData = 0x3D3D,
    LibraryMagic = 0x3DAA,
    NamedObject = 0x4000,
    TriangleObject = 0x4100,
    PointArray = 0x4110,
    FaceArray = 0x4120,
    MaterialGroup = 0x4130,
    TexVerts = 0x4140,
    SmoothGroup = 0x4150,
    MeshMatrix = 0x4160,
    Magic = 0x4D4D,
    MaterialName = 0xA000,
    MaterialAmbient = 0xA010,
    MaterialDiffuse = 0xA020,
    MaterialSpecular = 0xA030,
    MaterialShininess = 0xA040,
    MaterialTransparency = 0xA050,
    MaterialTwoSided = 0xA081,
    MaterialTexMap = 0xA200,
    MaterialMapName = 0xA300,
    MaterialEntry = 0xAFFF,
    KeyframeData = 0xB000,
    FirstNodeTag = 0xB001,
    ObjectNodeTag = 0xB002,
    LastNodeTag = 0xB007,
    NodeHeader = 0xB010,
    InstanceName = 0xB011,
    Pivot = 0xB013,
    NodeId = 0xB030,
    ComponentMagic = 0xC23D,
};

constexpr uint16_t NoParent = 65535;
// Two bytes of id and four of size. The size counts the header too, so a chunk without a body has
// size 6.
constexpr size_t HeaderBytes = 6;
// lib3ds reads every name into 64 bytes, terminator included.
constexpr size_t NameBuffer = 64;

// A borrowed view into the input buffer, which must outlive it. An empty body still has a non-null
// pointer, so present() tells an empty chunk from a missing one.
struct Span {
    const uint8_t* data = nullptr;
    size_t size = 0;
    bool present() const { return data != nullptr; }
};

using ChildVisitor = std::function<bool(uint16_t id, Span body)>;

// The children of a container must tile it exactly: each header complete,
// each size at least a header and inside the container. lib3ds loops forever
// on a size of 0 and wanders outside on sizes that overshoot.
bool forEachChild(Span container, const ChildVisitor& visit)
{
    size_t pos = 0;
    while (pos < container.size) {
        if (!sectionFits(pos, HeaderBytes, 1, container.size))
            return false;
        const uint8_t* p = container.data + pos;
        uint16_t id = readU16(p);
        uint32_t size = readU32(p + 2);
        // Tested before the subtraction below, which would wrap for sizes under 6. In a container
        // of 20 bytes, a first child of size 14 leaves 6, exactly one empty chunk; a size of 15
        // leaves 5 and fails the header test on the next turn.
        if (size < HeaderBytes || !sectionFits(pos, size, 1, container.size))
            return false;
        if (!visit(id, Span{p + HeaderBytes, size - HeaderBytes}))
            return false;
        pos += size;
    }
    return true;
}

// A 16-bit count followed by that many entries of `entryBytes` bytes.
bool countedArrayFits(Span s, size_t entryBytes)
{
    // The first test guards the read of the count in the second. A count of 3 with 12-byte entries
    // needs 2 + 36 = 38 bytes. Extra bytes pass, because a face array keeps its child chunks
    // there.
    return sectionFits(0, 2, 1, s.size) && sectionFits(2, readU16(s.data), entryBytes, s.size);
}

// Length of the zero-terminated name at the start of `s`, or -1 when the
// terminator is missing or the name does not fit lib3ds's buffer.
long nameLength(Span s)
{
    // A name of 63 characters still passes, since its terminator is the 64th byte; 64 characters
    // fail. An empty span gives a limit of 0 and so -1.
    size_t limit = std::min(s.size, NameBuffer);
    const void* end = std::memchr(s.data, 0, limit);
    return end ? static_cast<const uint8_t*>(end) - s.data : -1;
}

// Appends little-endian chunks to a vector it does not own. Chunks are tracked by offset rather
// than pointer, so they survive the vector growing. Each begin needs its end, inner chunks first.
class Writer {
public:
    explicit Writer(std::vector<uint8_t>& out) : out_(out) {}

    size_t begin(uint16_t id)
    {
        size_t start = out_.size();
        put16(id);
        // Placeholder that end() overwrites once the body length is known.
        put32(0);
        return start;
    }
    void end(size_t start)
    {
        // Covers everything appended since begin(), header included. A chunk begun at offset 100
        // with 12 body bytes ends at 118, so 18 goes into bytes 102 to 105.
        uint32_t size = static_cast<uint32_t>(out_.size() - start);
        for (int i = 0; i < 4; ++i)
            out_[start + 2 + i] = uint8_t(size >> (8 * i));
    }
    void leaf(uint16_t id, const uint8_t* data, size_t size)
    {
        size_t start = begin(id);
        bytes(data, size);
        end(start);
    }
    void bytes(const uint8_t* data, size_t size) { out_.insert(out_.end(), data, data + size); }
    void put16(uint16_t v)
    {
        out_.push_back(uint8_t(v));
        out_.push_back(uint8_t(v >> 8));
    }
    void put32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out_.push_back(uint8_t(v >> (8 * i)));
    }
    size_t size() const { return out_.size(); }
    void truncate(size_t size) { out_.resize(size); }

private:
    std::vector<uint8_t>& out_;
};

// What is kept of one object node until the whole tree can be checked. The spans point into the
// input, and a repeated part replaces the earlier one.
struct Node {
    uint16_t id = 0;
    uint16_t parent = 0;   // lib3ds leaves 0 when the node has no header
    Span header;           // name, flags, parent
    Span pivot;
    Span instance;
};

// Serves one run. The depth of recursion is set by the handlers, not by the file, because only
// known containers are entered. After a failure the stream holds half-written chunks and must be
// discarded.
class Sanitiser {
public:
    Sanitiser(ThreeDsLayout& layout) : layout_(layout), out_(layout.stream) {}

    bool run(const uint8_t* data, size_t size)
    {
        if (size < HeaderBytes)
            return false;
        uint16_t rootId = readU16(data);
        uint32_t rootSize = readU32(data + 2);
        // A root that claims more than the file holds is a truncated file.
        if (rootSize < HeaderBytes || !sectionFits(0, rootSize, 1, size))
            return false;
        Span root{data + HeaderBytes, rootSize - HeaderBytes};

        // Whatever root was accepted, the output is one Magic chunk holding one MeshData chunk.
        // Several MeshData children of the root are merged into it.
        size_t top = out_.begin(Magic);
        size_t meshData = out_.begin(MeshData);
        bool ok = false;
        // A bare mesh data root is walked directly, as there is no outer container. An unknown
        // root id leaves ok false.
        if (rootId == MeshData) {
            ok = meshDataChunk(root);
        } else if (rootId == Magic || rootId == LibraryMagic || rootId == ComponentMagic) {
            ok = forEachChild(root, [&](uint16_t id, Span body) {
                if (id == MeshData)
                    return meshDataChunk(body);
                // Writes nothing to the stream, so it may come before, between or after mesh data
                // while the MeshData chunk is still open.
                if (id == KeyframeData)
                    return keyframeChunk(body);
                return true;
            });
        }
        if (!ok)
            return false;
        // Closed before the nodes are written, so that KeyframeData becomes its sibling and not
        // its child.
        out_.end(meshData);
        if (!nodes_.empty()) {
            if (!checkNodeTree())
                return false;
            writeNodes();
        }
        out_.end(top);
        return true;
    }

private:
    bool meshDataChunk(Span body)
    {
        return forEachChild(body, [&](uint16_t id, Span child) {
            if (id == MaterialEntry)
                return material(child);
            if (id == NamedObject)
                return namedObject(child);
            return true;
        });
    }

    bool material(Span body)
    {
        if (layout_.materialNames.size() >= MaxMaterials)
            return false;
        // Stays empty when the material has no name chunk. An entry is recorded all the same, so
        // materialNames matches the written materials one for one.
        std::string name;
        size_t start = out_.begin(MaterialEntry);
        bool ok = forEachChild(body, [&](uint16_t id, Span child) {
            switch (id) {
            case MaterialName: {
                long length = nameLength(child);
                if (length < 0)
                    return false;
                name.assign(reinterpret_cast<const char*>(child.data), size_t(length));
                out_.leaf(id, child.data, size_t(length) + 1);
                return true;
            }
            case MaterialAmbient:
            case MaterialDiffuse:
            case MaterialSpecular:
                return colour(id, child);
            case MaterialShininess:
            case MaterialTransparency:
                return percentage(id, child);
            case MaterialTwoSided:
                // Only the presence of this chunk is carried over; any body is dropped.
                out_.leaf(id, nullptr, 0);
                return true;
            case MaterialTexMap:
                return textureMap(id, child);
            default:
                return true;
            }
        });
        if (!ok)
            return false;
        out_.end(start);
        layout_.materialNames.push_back(name);
        return true;
    }

    // A container whose children are kept only when `keep` names how many
    // of their bytes lib3ds reads (0: dropped, -1: too short to read).
    template <typename Keep>
    bool filtered(uint16_t id, Span body, Keep keep)
    {
        size_t start = out_.begin(id);
        bool ok = forEachChild(body, [&](uint16_t child, Span value) {
            // Positive results copy just that many bytes under a new header: 12 kept out of a
            // 20-byte body gives a chunk of size 18. If nothing is kept, the container is still
            // written, empty.
            long bytes = keep(child, value);
            if (bytes > 0)
                out_.leaf(child, value.data, size_t(bytes));
            return bytes >= 0;
        });
        out_.end(start);
        return ok;
    }

    bool colour(uint16_t id, Span body)
    {
        return filtered(id, body, [](uint16_t child, Span value) -> long {
            // Unknown children need 0 bytes, so they can never be too short and are simply
            // dropped.
            long need = (child == ColourF || child == LinColourF) ? 12 : (child == Colour24 || child == LinColour24) ? 3 : 0;
            return long(value.size) < need ? -1 : need;
        });
    }

    bool percentage(uint16_t id, Span body)
    {
        return filtered(id, body, [](uint16_t child, Span value) -> long {
            return child != IntPercentage ? 0 : value.size < 2 ? -1 : 2;
        });
    }

    bool textureMap(uint16_t id, Span body)
    {
        return filtered(id, body, [](uint16_t child, Span value) -> long {
            if (child != MaterialMapName)
                return 0;
            long length = nameLength(value);
            // Counting the terminator makes an empty name yield 1, which keeps it; 0 would mean
            // dropped.
            return length < 0 ? -1 : length + 1;
        });
    }

    bool namedObject(Span body)
    {
        long length = nameLength(body);
        if (length < 0)
            return false;
        std::string name(reinterpret_cast<const char*>(body.data), size_t(length));
        // Rollback point. Whether the object holds a mesh is known only after its children have
        // been walked.
        size_t mark = out_.size();
        size_t start = out_.begin(NamedObject);
        out_.bytes(body.data, size_t(length) + 1);
        size_t meshes = 0;
        // The terminator was found inside the body, so the subtraction cannot wrap. With the name
        // "Box" in a 30-byte body, the children start at byte 4 and take 26 bytes.
        Span children{body.data + length + 1, body.size - size_t(length) - 1};
        bool ok = forEachChild(children, [&](uint16_t id, Span child) {
            if (id != TriangleObject)
                return true;
            // An object with several triangle objects records its name once for each of them.
            ++meshes;
            return triangleObject(name, child);
        });
        if (!ok)
            return false;
        if (meshes == 0)
            out_.truncate(mark);   // a camera, a light or an empty object
        else
            out_.end(start);
        return true;
    }

    bool triangleObject(const std::string& name, Span body)
    {
        if (layout_.meshNames.size() >= MaxMeshes)
            return false;
        // lib3ds keeps the last of each array; so does this walk.
        Span points, texels, matrix, faces;
        // Only collects. The checks below compare the arrays with one another, and the file may
        // list faces before points, so nothing is written until all are known.
        bool ok = forEachChild(body, [&](uint16_t id, Span child) {
            switch (id) {
            case PointArray:
                if (!countedArrayFits(child, 12))
                    return false;
                points = child;
                return true;
            case TexVerts:
                if (!countedArrayFits(child, 8))
                    return false;
                texels = child;
                return true;
            case MeshMatrix:
                if (child.size < 48)
                    return false;
                matrix = child;
                return true;
            case FaceArray:
                if (!countedArrayFits(child, 8))
                    return false;
                faces = child;
                return true;
            default:
                return true;
            }
        });
        if (!ok)
            return false;
        // A missing array counts as 0 entries, so a mesh with faces but no points is refused at
        // its first corner.
        const size_t pointCount = points.present() ? readU16(points.data) : 0;
        size_t texelCount = texels.present() ? readU16(texels.data) : 0;
        const size_t faceCount = faces.present() ? readU16(faces.data) : 0;

        // Counts how many face corners use each point. A triangle naming the same point twice adds
        // two.
        std::vector<uint32_t> valence(pointCount, 0);
        bool texelsCoverFaces = true;
        for (size_t f = 0; f < faceCount; ++f)
            for (int k = 0; k < 3; ++k) {
                // Face records are 8 bytes long and follow the 2-byte count; the corner indices
                // are the first three 16-bit values. Corner 2 of face 1 is at 2 + 8 + 4 = 14.
                uint16_t index = readU16(faces.data + 2 + 8 * f + 2 * k);
                // Must precede the increment below, which would otherwise write outside valence.
                if (index >= pointCount)
                    return false;
                // Depends on the indices used, not on the counts. With 8 points and 6 coordinates,
                // a corner using index 7 clears the flag, while faces using only 0 to 5 keep the
                // coordinates.
                texelsCoverFaces = texelsCoverFaces && index < texelCount;
                ++valence[index];
            }
        // Exporters write meshes with fewer texture coordinates than
        // vertices. The geometry still draws; only the coordinates, which
        // cannot be matched to the corners, are left out.
        if (!texelsCoverFaces)
            texelCount = 0;

        size_t start = out_.begin(TriangleObject);
        if (pointCount > 0)
            out_.leaf(PointArray, points.data, 2 + 12 * pointCount);
        if (texelCount > 0)
            out_.leaf(TexVerts, texels.data, 2 + 8 * texelCount);
        if (matrix.present())
            out_.leaf(MeshMatrix, matrix.data, 48);
        if (faces.present() && !faceArray(faces, faceCount))
            return false;
        out_.end(start);

        // Both lists grow together, after the last check, so equal indices describe the same
        // written mesh.
        layout_.meshNames.push_back(name);
        layout_.meshMaxValence.push_back(valence.empty() ? 0 : *std::max_element(valence.begin(), valence.end()));
        return true;
    }

    // Expects `faces` to have passed countedArrayFits with an entry size of 8 and faceCount to be
    // its own count; otherwise the child span below would wrap.
    bool faceArray(Span faces, size_t faceCount)
    {
        size_t start = out_.begin(FaceArray);
        out_.bytes(faces.data, 2 + 8 * faceCount);
        // lib3ds reads the groups only when there are faces.
        if (faceCount > 0) {
            // The groups are child chunks behind the face records. Two faces take 2 + 16 = 18
            // bytes, so in a 40-byte body the children cover the last 22.
            Span children{faces.data + 2 + 8 * faceCount, faces.size - 2 - 8 * faceCount};
            bool ok = forEachChild(children, [&](uint16_t id, Span child) {
                if (id == SmoothGroup) {
                    if (!sectionFits(0, faceCount, 4, child.size))
                        return false;
                    out_.leaf(id, child.data, 4 * faceCount);
                    return true;
                }
                if (id != MaterialGroup)
                    return true;
                // The body is a name, its terminator, a 16-bit count and that many face indices.
                // For "Red" the count is at offset 4 and the list at 6, which is length + 3.
                long length = nameLength(child);
                if (length < 0 || !sectionFits(length + 1, 2, 1, child.size))
                    return false;
                const uint8_t* list = child.data + length + 1;
                size_t count = readU16(list);
                if (!sectionFits(length + 3, count, 2, child.size))
                    return false;
                // Each entry names a face of this array, so it must be below faceCount.
                for (size_t i = 0; i < count; ++i)
                    if (readU16(list + 2 + 2 * i) >= faceCount)
                        return false;
                out_.leaf(id, child.data, size_t(length) + 3 + 2 * count);
                return true;
            });
            if (!ok)
                return false;
        }
        out_.end(start);
        return true;
    }

    bool keyframeChunk(Span body)
    {
        // lib3ds numbers the nodes of each keyframer section from 0, in
        // file order and across all node kinds, unless a node names its id.
        uint16_t counter = 0;
        return forEachChild(body, [&](uint16_t id, Span child) {
            if (id < FirstNodeTag || id > LastNodeTag)
                return true;
            Node node;
            // Incremented before the kind is tested, so skipped nodes use up a number too. With
            // tags 0xB001, 0xB002, 0xB002 the object nodes get 1 and 2. An explicit id does not
            // shift the counter.
            node.id = counter++;
            if (id != ObjectNodeTag)
                return true;
            bool ok = forEachChild(child, [&](uint16_t part, Span value) {
                switch (part) {
                case NodeId:
                    if (value.size < 2)
                        return false;
                    node.id = readU16(value.data);
                    return true;
                case NodeHeader: {
                    long length = nameLength(value);
                    if (length < 0 || !sectionFits(length + 1, 6, 1, value.size))
                        return false;
                    // Name, terminator and six bytes, of which the last two are the parent. For
                    // "Box" that is 10 bytes, with the parent at 8 and 9.
                    node.header = Span{value.data, size_t(length) + 7};
                    node.parent = readU16(value.data + length + 5);
                    return true;
                }
                case Pivot:
                    if (value.size < 12)
                        return false;
                    node.pivot = value;
                    return true;
                case InstanceName:
                    if (nameLength(value) < 0)
                        return false;
                    node.instance = value;
                    return true;
                default:
                    return true;
                }
            });
            if (!ok || nodes_.size() >= MaxNodes)
                return false;
            nodes_.push_back(node);
            return true;
        });
    }

    // lib3ds hangs the nodes on their parents by id while it reads them and
    // recurses through the result; ids must be unique and the parent links
    // must end at a top-level node within MaxNodeDepth steps.
    bool checkNodeTree() const
    {
        // Maps a node id to its index in nodes_. emplace refuses an id already present, which
        // exposes duplicates.
        std::unordered_map<uint16_t, size_t> byId;
        for (size_t i = 0; i < nodes_.size(); ++i)
            if (!byId.emplace(nodes_[i].id, i).second)
                return false;
        for (const Node& node : nodes_) {
            uint16_t parent = node.parent;
            size_t steps = 0;
            while (parent != NoParent) {
                auto found = byId.find(parent);
                // A parent id that no gathered node has ends the chain, just as NoParent does.
                if (found == byId.end())
                    break;
                // Also what stops cycles, which would never reach an end. A node with id 0 and no
                // header names itself as parent and is refused here.
                if (++steps > MaxNodeDepth)
                    return false;
                parent = nodes_[found->second].parent;
            }
        }
        return true;
    }

    void writeNodes()
    {
        size_t keyframes = out_.begin(KeyframeData);
        for (const Node& node : nodes_) {
            size_t start = out_.begin(ObjectNodeTag);
            // The id is always written out, because the dropped node kinds would otherwise change
            // the numbers lib3ds assigns by position.
            size_t id = out_.begin(NodeId);
            out_.put16(node.id);
            out_.end(id);
            if (node.header.present())
                out_.leaf(NodeHeader, node.header.data, node.header.size);
            if (node.pivot.present())
                out_.leaf(Pivot, node.pivot.data, 12);
            // The name was checked when the node was gathered, so the length cannot be -1 here.
            if (node.instance.present())
                out_.leaf(InstanceName, node.instance.data, size_t(nameLength(node.instance)) + 1);
            out_.end(start);
            layout_.nodeIds.push_back(node.id);
        }
        out_.end(keyframes);
    }

    ThreeDsLayout& layout_;
    Writer out_;
    // Filled by keyframeChunk and read after the walk, so the input buffer must stay unchanged
    // until run() returns.
    std::vector<Node> nodes_;
};

}  // namespace

// `data` must not point into `out`, which is cleared before the input is read. On false `out` is
// empty, never partly filled.
bool sanitise3ds(const uint8_t* data, size_t size, ThreeDsLayout& out)
{
    out = ThreeDsLayout{};
    if (!data)
        return false;
    Sanitiser sanitiser(out);
    bool ok = sanitiser.run(data, size);
    if (!ok)
        out = ThreeDsLayout{};
    return ok;
}

}  // namespace model::detail
