#include "render/Shaders.h"

#include <initializer_list>
#include <string>

namespace render::shaders {
namespace {

// The building blocks several stages share are joined into each source, so
// every program is still one self-contained text.

constexpr const char* Version = "#version 110\n";

// What the vertex stages hand the fragment stages; each pair of stages
// declares the same list.
constexpr const char* LitVaryings = R"(
varying vec3 normal;
varying vec3 lightDir;
varying vec3 halfVector;
varying vec4 diffuse;
varying vec4 ambient;
)";
constexpr const char* TexturedVaryings = R"(
varying vec4 diffuse;
varying vec4 ambient;
varying vec3 u;
varying vec3 n;
varying vec3 biNormal;
varying vec3 tangent;
varying vec3 lightDir;
varying vec3 halfVector;
)";

// The mirror's inputs: the floor plane, the reflected eye vector, the
// model-view matrix without the mirror and the model matrix (transposed).
constexpr const char* ReflectionUniforms = R"(
uniform vec4 plane;
uniform vec3 eyeVec;
uniform mat4 unreflectedMatrix;
uniform mat4 modelMatrix;
)";

// Per-vertex light terms: material times light 0, component-wise.
constexpr const char* LightTerms = R"(
    diffuse = gl_FrontMaterial.diffuse * gl_LightSource[0].diffuse;
    ambient = gl_FrontMaterial.ambient * gl_LightSource[0].ambient;
)";

// Sphere-map coordinates of the reflection of u about n.
constexpr const char* SphereMap = R"(
vec2 sphereMap(vec3 u, vec3 n)
{
    vec3 r = u - 2.0 * dot(n, u) * n;
    float m = 2.0 * sqrt(r.x * r.x + r.y * r.y + (r.z + 1.0) * (r.z + 1.0));
    return vec2(r.x / m + 0.5, r.y / m + 0.5);
}
)";

// Ambient, plus diffuse and specular only on the lit side. The clamp sits
// between diffuse and specular so highlights can still brighten a fully lit
// surface.
constexpr const char* LightingCore = R"(
vec4 lightingCore(vec3 N, vec3 L, vec3 H)
{
    vec4 colour = ambient;
    float NdotL = max(dot(N, L), 0.0);
    if (NdotL > 0.0) {
        float NdotH = max(dot(N, H), 0.0);
        colour += diffuse * NdotL;
        colour = clamp(colour, 0.0, 1.0);
        colour += gl_FrontMaterial.specular * gl_LightSource[0].specular * pow(NdotH, gl_FrontMaterial.shininess);
    }
    return colour;
}
)";

// The mesh's own tangent frame from texture coordinate sets 2 and 3;
// v * frame gives v in tangent space.
constexpr const char* ObjectFrame = R"(
mat3 objectSpaceFrame()
{
    vec3 B = normalize(gl_MultiTexCoord2.xyz);
    vec3 T = normalize(gl_MultiTexCoord3.xyz);
    vec3 N = normalize(cross(T, B));
    return mat3(T, B, N);
}
)";

// Parallax: shifts the lookup along the eye vector by the height map, then
// reads the normal there. Sets `coords` and returns the tangent-space normal.
constexpr const char* Parallax = R"(
uniform sampler2D texNormal;
uniform sampler2D texDepth;
uniform float depthStrength;

vec3 parallaxNormal(vec3 eye, out vec2 coords)
{
    vec3 depth = texture2D(texDepth, gl_TexCoord[0].st).rgb;
    float h = (depth.r + depth.g + depth.b) / 3.0;
    coords = gl_TexCoord[0].st + eye.xy * (h * 0.08 - 0.04) * depthStrength;
    return normalize(2.0 * texture2D(texNormal, coords).rgb - 1.0);
}
)";

constexpr const char* EnvironmentUniforms = R"(
uniform sampler2D texEnv;
uniform float sphereMapStrength;
)";

// A lit surface without a base texture; the vertex stage put its sphere-map
// coordinates in texture coordinate 0. Not clamped: highlights and the
// environment may push past 1.
constexpr const char* LitSurface = R"(
vec4 litSurface()
{
    vec3 N = normalize(normal);
    vec4 colour = lightingCore(N, lightDir, halfVector);
    colour *= gl_Color;
    colour += sphereMapStrength * texture2D(texEnv, gl_TexCoord[0].st);
    return colour;
}
)";

// A lit surface with base texture, normal map and parallax, seen along
// `eye` (tangent space); the environment is looked up with the normal-mapped
// normal turned back into eye space.
constexpr const char* TexturedSurface = R"(
uniform sampler2D tex;

vec4 texturedSurface(vec3 eye)
{
    vec2 coords;
    vec3 N = parallaxNormal(normalize(eye), coords);
    vec4 colour = lightingCore(N, normalize(lightDir), normalize(halfVector));
    colour *= texture2D(tex, coords);
    colour *= gl_Color;
    vec3 worldNormal = normalize(n * N.b + tangent * N.r + biNormal * N.g);
    colour += sphereMapStrength * texture2D(texEnv, sphereMap(u, worldNormal));
    return colour;
}
)";

// Fades the mirrored surface out with its height above the floor. Where
// the fade has reached nothing the surface would blend in no alpha at all:
// the stages stop there before the costly lighting and texturing, and the
// depth the reflection pass wrote beforehand keeps the depth buffer as it
// would have been.
constexpr const char* ReflectionFade = R"(
uniform float length;
uniform float intensity;

float reflectionFade()
{
    float gradient = -intensity / length * 0.5;
    return clamp(abs(distance), 0.0, 2.0) * gradient + intensity;
}
)";

// Blur sampling: the centre texel plus two linearly filtered taps each side,
// which together cover nine texels of a Gaussian.
constexpr const char* BlurHead = R"(
uniform sampler2D image;

void main()
{
    const float offset1 = 1.3846153846;
    const float offset2 = 3.2307692308;
    const float weight0 = 0.2270270270;
    const float weight1 = 0.3162162162;
    const float weight2 = 0.0702702703;
    vec2 axis = )";
constexpr const char* BlurTail = R"(;
    vec4 colour = texture2D(image, gl_TexCoord[0].st) * weight0;
    colour += texture2D(image, (gl_FragCoord.xy + axis * offset1) / 256.0) * weight1;
    colour += texture2D(image, (gl_FragCoord.xy - axis * offset1) / 256.0) * weight1;
    colour += texture2D(image, (gl_FragCoord.xy + axis * offset2) / 256.0) * weight2;
    colour += texture2D(image, (gl_FragCoord.xy - axis * offset2) / 256.0) * weight2;
    gl_FragColor = colour;
}
)";

std::string join(std::initializer_list<const char*> parts)
{
    std::string source;
    for (const char* part : parts)
        source += part;
    return source;
}

}  // namespace

const std::string PassThroughVertexSource = join({Version, R"(
void main()
{
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
    gl_TexCoord[0] = gl_MultiTexCoord0;
}
)"});
const char* const PassThroughVertex = PassThroughVertexSource.c_str();

const std::string LitVertexSource = join({Version, LitVaryings, SphereMap, R"(
void main()
{
    normal = gl_NormalMatrix * gl_Normal;
    lightDir = normalize(gl_LightSource[0].position.xyz);
    halfVector = normalize(gl_LightSource[0].halfVector.xyz);
)", LightTerms, R"(
    vec3 u = normalize((gl_ModelViewMatrix * gl_Vertex).xyz);
    vec3 n = normalize(normal);
    gl_TexCoord[0] = vec4(sphereMap(u, n), 0.0, 1.0);
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
    gl_FrontColor = gl_Color;
}
)"});
const char* const LitVertex = LitVertexSource.c_str();

const std::string LitTexturedVertexSource = join({Version, TexturedVaryings, "varying vec3 eyeVec;\n", ObjectFrame, R"(
void main()
{
)", LightTerms, R"(
    u = normalize((gl_ModelViewMatrix * gl_Vertex).xyz);
    n = normalize(gl_NormalMatrix * gl_Normal);
    biNormal = normalize(gl_NormalMatrix * gl_MultiTexCoord2.xyz);
    tangent = normalize(gl_NormalMatrix * gl_MultiTexCoord3.xyz);
    mat3 TBN = objectSpaceFrame();
    eyeVec = (gl_ModelViewMatrixInverse[3].xyz - gl_Vertex.xyz) * TBN;
    lightDir = (gl_LightSource[0].position * gl_ModelViewMatrixInverseTranspose).xyz * TBN;
    halfVector = (gl_LightSource[0].halfVector * gl_ModelViewMatrix).xyz * TBN;
    gl_TexCoord[0] = gl_TextureMatrix[0] * gl_MultiTexCoord0;
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
    gl_FrontColor = gl_Color;
}
)"});
const char* const LitTexturedVertex = LitTexturedVertexSource.c_str();

const std::string ReflectionVertexSource = join({Version, ReflectionUniforms, LitVaryings, "varying float distance;\n", SphereMap, R"(
void main()
{
    normal = gl_NormalMatrix * gl_Normal;
    lightDir = normalize(gl_LightSource[0].position.xyz);
    halfVector = normalize(lightDir + eyeVec);
)", LightTerms, R"(
    distance = dot(plane.xyz, (gl_Vertex * modelMatrix).xyz) + plane.w;
    vec3 u = normalize((unreflectedMatrix * gl_Vertex).xyz);
    vec3 n = normalize((unreflectedMatrix * vec4(gl_Normal, 0.0)).xyz);
    gl_TexCoord[0] = vec4(sphereMap(u, n), 0.0, 1.0);
    gl_Position = ftransform();
    gl_FrontColor = gl_Color;
}
)"});
const char* const ReflectionVertex = ReflectionVertexSource.c_str();

const std::string ReflectionTexturedVertexSource = join({Version, ReflectionUniforms, TexturedVaryings, "varying float distance;\nvarying vec3 eyeVecParallax;\n", ObjectFrame, R"(
void main()
{
)", LightTerms, R"(
    distance = dot(plane.xyz, (gl_Vertex * modelMatrix).xyz) + plane.w;
    u = normalize((unreflectedMatrix * gl_Vertex).xyz);
    n = normalize((unreflectedMatrix * vec4(gl_Normal, 0.0)).xyz);
    biNormal = normalize((unreflectedMatrix * gl_MultiTexCoord2).xyz);
    tangent = normalize((unreflectedMatrix * gl_MultiTexCoord3).xyz);
    mat3 TBN = objectSpaceFrame();
    lightDir = (gl_LightSource[0].position * gl_ModelViewMatrixInverseTranspose).xyz * TBN;
    halfVector = (normalize(gl_LightSource[0].position + vec4(eyeVec, 0.0)) * gl_ModelViewMatrix).xyz * TBN;
    eyeVecParallax = normalize(gl_ModelViewMatrixInverse[3].xyz - gl_Vertex.xyz) * TBN;
    gl_TexCoord[0] = gl_TextureMatrix[0] * gl_MultiTexCoord0;
    gl_Position = ftransform();
    gl_FrontColor = gl_Color;
}
)"});
const char* const ReflectionTexturedVertex = ReflectionTexturedVertexSource.c_str();

// The shadow stages flatten every vertex onto the floor, pushed away from
// the light in proportion to its height. The light position is in eye
// space; multiplying it from the left by the view matrix brings it back to
// world space.
constexpr const char* ShadowVertexBody = R"(
uniform float length;
uniform mat4 modelMatrix;

void flattenOntoFloor()
{
    vec4 lightPos = gl_LightSource[0].position * gl_ModelViewMatrix;
    vec4 v = gl_Vertex * modelMatrix;
    v.x = v.x - (v.y + 1.0) * lightPos.x * length;
    v.z = v.z - (v.y + 1.0) * lightPos.z * length;
    v.y = -1.0;
    gl_Position = gl_ModelViewProjectionMatrix * v;
    gl_FrontColor = gl_Color;
}
)";

const std::string ShadowVertexSource = join({Version, ShadowVertexBody, R"(
void main()
{
    flattenOntoFloor();
}
)"});
const char* const ShadowVertex = ShadowVertexSource.c_str();

const std::string ShadowTexturedVertexSource = join({Version, ShadowVertexBody, R"(
void main()
{
    flattenOntoFloor();
    gl_TexCoord[0] = gl_TextureMatrix[0] * gl_MultiTexCoord0;
}
)"});
const char* const ShadowTexturedVertex = ShadowTexturedVertexSource.c_str();

const std::string BlurVerticalFragmentSource = join({Version, BlurHead, "vec2(0.0, 1.0)", BlurTail});
const char* const BlurVerticalFragment = BlurVerticalFragmentSource.c_str();
const std::string BlurHorizontalFragmentSource = join({Version, BlurHead, "vec2(1.0, 0.0)", BlurTail});
const char* const BlurHorizontalFragment = BlurHorizontalFragmentSource.c_str();

const std::string LitFragmentSource = join({Version, EnvironmentUniforms, LitVaryings, LightingCore, LitSurface, R"(
void main()
{
    gl_FragColor = litSurface();
}
)"});
const char* const LitFragment = LitFragmentSource.c_str();

const std::string LitTexturedFragmentSource = join({Version, EnvironmentUniforms, TexturedVaryings,
    "varying vec3 eyeVec;\n", SphereMap, LightingCore, Parallax, TexturedSurface, R"(
void main()
{
    gl_FragColor = texturedSurface(eyeVec);
}
)"});
const char* const LitTexturedFragment = LitTexturedFragmentSource.c_str();

const std::string ReflectionFragmentSource = join({Version, EnvironmentUniforms, LitVaryings,
    "varying float distance;\n", LightingCore, LitSurface, ReflectionFade, R"(
void main()
{
    float fade = reflectionFade();
    if (fade <= 0.0)
        discard;
    vec4 colour = clamp(litSurface(), 0.0, 1.0);
    colour.a *= fade;
    gl_FragColor = colour;
}
)"});
const char* const ReflectionFragment = ReflectionFragmentSource.c_str();

const std::string ReflectionTexturedFragmentSource = join({Version, EnvironmentUniforms, TexturedVaryings,
    "varying float distance;\nvarying vec3 eyeVecParallax;\n", SphereMap, LightingCore, Parallax, TexturedSurface,
    ReflectionFade, R"(
void main()
{
    float fade = reflectionFade();
    if (fade <= 0.0)
        discard;
    vec4 colour = clamp(texturedSurface(eyeVecParallax), 0.0, 1.0);
    colour.a *= fade;
    gl_FragColor = colour;
}
)"});
const char* const ReflectionTexturedFragment = ReflectionTexturedFragmentSource.c_str();

const std::string ShadowFragmentSource = join({Version, R"(
void main()
{
    gl_FragColor = gl_Color;
}
)"});
const char* const ShadowFragment = ShadowFragmentSource.c_str();

const std::string ShadowTexturedFragmentSource = join({Version, R"(
uniform sampler2D tex;

void main()
{
    gl_FragColor = vec4(gl_Color.rgb, texture2D(tex, gl_TexCoord[0].st).a * gl_Color.a);
}
)"});
const char* const ShadowTexturedFragment = ShadowTexturedFragmentSource.c_str();

// The tile holds premultiplied colour (every pass blends "over"), so the
// 64 samples are summed as they are and the sum divided by their coverage:
// the output is straight colour with the mean coverage as alpha, and the
// transparent surroundings of an edge do not pull its colour towards black.
// Each output pixel reads the centres of exactly its own 8 x 8 texels:
// sampling at texel corners (gl_FragCoord itself sits at a pixel centre)
// would blend in texels of the neighbouring pixel, shift the picture by
// almost half a pixel and, at the edge of a tile, clamp where the next
// tile's texels belong, which shows as a seam.
const std::string DownsampleFragmentSource = join({Version, R"(
uniform sampler2D image;
uniform float textureWidth;
uniform float textureHeight;

void main()
{
    vec3 sumColour = vec3(0.0);
    float sumAlpha = 0.0;
    for (int j = 0; j < 8; ++j) {
        for (int i = 0; i < 8; ++i) {
            vec2 st = vec2((floor(gl_FragCoord.x) * 8.0 + float(i) + 0.5) / textureWidth,
                           (floor(gl_FragCoord.y) * 8.0 + float(j) + 0.5) / textureHeight);
            vec4 c = texture2D(image, st);
            sumColour += c.rgb;
            sumAlpha += c.a;
        }
    }
    if (sumAlpha > 0.0)
        gl_FragColor = vec4(min(sumColour / sumAlpha, 1.0), sumAlpha / 64.0);
    else
        gl_FragColor = vec4(0.0);
}
)"});
const char* const DownsampleFragment = DownsampleFragmentSource.c_str();

// For the models' depth pass, colour writes off: with the pass-through
// vertex stage it places every vertex exactly where the lit stages do.
const std::string DepthOnlyFragmentSource = join({Version, R"(
void main()
{
    gl_FragColor = vec4(1.0);
}
)"});
const char* const DepthOnlyFragment = DepthOnlyFragmentSource.c_str();

}  // namespace render::shaders
