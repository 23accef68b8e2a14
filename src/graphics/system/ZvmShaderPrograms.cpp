#include "graphics/system/ZvmShaderPrograms.h"

namespace KVX {
namespace Devices {

namespace {

// What travels from vertex to pixel program (and through the wire-overlay geometry stage).
std::string varyings(const char* direction, const char* instance)
{
    return std::string(direction) + R"GLSL( VertexData {
    vec4 diffuse;     // lit diffuse result, vertex alpha
    vec3 specular;    // separate specular term
    vec3 kept;        // ambient (+ emissive) kept apart for the pixel program
    vec3 diffColour;  // diffuse or vertex colour (decal mode)
    vec3 ambColour;   // ambient or vertex colour (decal mode)
    vec2 texCoord;
    vec2 clipUV;
    vec3 reflectDir;
    vec4 shadowPos;
    vec3 viewNormal;
    vec3 eyeDir;
    float depth;
    vec3 worldPos;
} )GLSL" + instance + ";\n";
}

const char* const kCommon = R"GLSL(
[common]
#ifdef EXTRA_LIGHTS
#define MAX_LIGHTS 32
#else
#define MAX_LIGHTS 8
#endif
uniform mat4 World;
uniform mat4 WorldInverseTranspose;
uniform mat4 WorldView;
uniform mat4 WorldViewInverseTranspose;
uniform mat4 WorldViewProjection;
uniform mat4 ViewInverse;
uniform vec3 ViewDirection;
uniform vec2 ViewportPixelSize;
uniform vec4 ExtraColorAndAlpha = vec4(1.0);
uniform vec4 ClippingPlanes[8];
uniform int ClippingPlaneCount = 0;
)GLSL";

const char* const kVertex = R"GLSL(
[vertex]
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec4 inColor;
layout(location = 3) in vec2 inTexCoord;
layout(location = 4) in float inDrawOrder;
#ifdef INSTANCED
layout(location = 5) in vec4 inRow0;
layout(location = 6) in vec4 inRow1;
layout(location = 7) in vec4 inRow2;
layout(location = 8) in vec4 inRow3;
layout(location = 9) in vec4 inRow4;
layout(location = 10) in vec4 inRow5;
layout(location = 11) in vec4 inRow6;
#endif
uniform vec4 LightArray[MAX_LIGHTS * 7];
uniform int DirLightCount = 1;
uniform int PointLightCount = 0;
uniform int SpotLightCount = 0;
uniform vec3 Ambient = vec3(1.0);
uniform vec3 Diffuse = vec3(1.0);
uniform vec3 Specular = vec3(0.0);
uniform vec3 Emissive = vec3(0.0);
uniform float SpecularPower = 32.0;
uniform bool VertexColorIsDword = false;
uniform mat4 BaseTextureTransform;
uniform mat4 UVClipTransform;
uniform mat4 ShadowMapXForm;
uniform float DrawOrderZ = 1.0;
uniform float DepthPriority = 0.0;
@OUT@
#ifdef CLIPPING
out float gl_ClipDistance[8];
#endif

struct Terms {
    vec3 amb, diff, spec;
};

void addLight(int i, vec3 L, float scale, vec3 N, vec3 V, inout Terms t)
{
    float nl = dot(N, L);
    t.amb += LightArray[i * 7 + 1].rgb * scale;
    t.diff += LightArray[i * 7].rgb * max(0.0, nl) * scale;
#ifdef SPECULAR
    if (nl > 0.0)
        t.spec += LightArray[i * 7 + 2].rgb * pow(max(0.0, dot(N, normalize(L - V))), SpecularPower) * scale;
#endif
}

void directional(int i, vec3 N, vec3 V, inout Terms t)
{
    vec3 d = LightArray[i * 7 + 3].xyz;
    if (dot(d, d) > 0.0)
        addLight(i, -normalize(d), 1.0, N, V, t);
}

// Point light (spot false) or spot light at index i.
void positional(int i, bool spot, vec3 P, vec3 N, vec3 V, inout Terms t)
{
    vec3 toLight = LightArray[i * 7 + 4].xyz - P;
    float d = length(toLight);
    vec4 att = LightArray[i * 7 + 5];
    if (d <= 0.0 || d > att.w)
        return;
    vec3 L = toLight / d;
    float scale = 1.0 / max(1e-8, att.x + att.y * (d + 1.0) + att.z * (d + 1.0) * (d + 1.0));
    if (spot) {
        vec4 cone = LightArray[i * 7 + 6];
        vec3 sd = LightArray[i * 7 + 3].xyz;
        float cs = dot(sd, sd) > 0.0 ? dot(-L, normalize(sd)) : 0.0;
        float range = cone.x - cone.y;
        scale *= clamp(range != 0.0 ? (cs - cone.y) / range : (cs >= cone.x ? 1.0 : 0.0), 0.0, 1.0);
    }
    addLight(i, L, scale, N, V, t);
}

void main()
{
    vec3 position = inPosition;
    vec3 normal = inNormal;
#if defined(SIMPLE_INSTANCED_DRAW)
    position = position * inRow0.xyz + inRow1.xyz;
#elif defined(INSTANCED)
    position = (mat4(inRow0, inRow1, inRow2, inRow3) * vec4(position, 1.0)).xyz;
    normal = mat3(inRow4.xyz, inRow5.xyz, inRow6.xyz) * normal;
#endif
    vec4 P = vec4(position, 1.0);
    vec4 Pw = World * P;
    vec4 clip = WorldViewProjection * P;
    vec3 N = (WorldInverseTranspose * vec4(normal, 0.0)).xyz;
    N = dot(N, N) > 0.0 ? normalize(N) : vec3(0.0, 0.0, 1.0);
#if defined(DRAW_ORDER_Z)
    clip.z = clip.w * (DrawOrderZ + inDrawOrder - 1.0);
#elif defined(DEPTH_PRIORITY)
    clip.z -= 2.0 * clip.w * DepthPriority;
#endif
    gl_Position = clip;

#ifdef LOCAL_VIEWER
    vec3 V = Pw.xyz - ViewInverse[3].xyz;
    V = dot(V, V) > 0.0 ? normalize(V) : vec3(0.0, 0.0, 1.0);
#else
    vec3 V = ViewDirection;
#endif
#ifdef FLIP_BACKFACING_NORMALS
    N = -N * sign(dot(V, N) - 0.15);
#endif

    Terms t;
    t.amb = vec3(0.0);
    t.diff = vec3(0.0);
    t.spec = vec3(0.0);
    int nd = min(DirLightCount, MAX_LIGHTS);
    int np = min(PointLightCount, MAX_LIGHTS - nd);
    int ns = min(SpotLightCount, MAX_LIGHTS - nd - np);
#if defined(LIGHT_DIRECTIONAL_MULTIPLE)
    for (int i = 0; i < nd; ++i)
        directional(i, N, V, t);
#elif defined(LIGHT_DIRECTIONAL_SINGLE)
    if (nd > 0)
        directional(0, N, V, t);
#endif
#if defined(LIGHT_POINT_MULTIPLE)
    for (int i = 0; i < np; ++i)
        positional(nd + i, false, Pw.xyz, N, V, t);
#elif defined(LIGHT_POINT_SINGLE)
    if (np > 0)
        positional(nd, false, Pw.xyz, N, V, t);
#endif
#if defined(LIGHT_SPOT_MULTIPLE)
    for (int i = 0; i < ns; ++i)
        positional(nd + np + i, true, Pw.xyz, N, V, t);
#elif defined(LIGHT_SPOT_SINGLE)
    if (ns > 0)
        positional(nd + np, true, Pw.xyz, N, V, t);
#endif

    vec4 vertexColour = VertexColorIsDword ? inColor.bgra : inColor;
    vec3 diffColour = Diffuse;
#if defined(DIFFUSE_VERTEX_COLORS)
    diffColour = vertexColour.rgb;
#elif defined(DIFFUSE_EXTRA_COLOR)
    diffColour = ExtraColorAndAlpha.rgb;
#endif
    vec3 ambColour = Ambient;
#ifdef AMBIENT_VERTEX_COLORS
    ambColour = vertexColour.rgb;
#endif
    vec3 result;
    vsOut.kept = vec3(0.0);
#if defined(DECAL_TEXTURE_MODE)
    result = t.diff;
    vsOut.kept = t.amb;
#else
    result = t.diff * diffColour;
  #if defined(SHADOW)
    vsOut.kept = ambColour * t.amb + Emissive;
  #elif defined(BASE_TEXTURE) && !defined(AMBIENT_VERTEX_COLORS)
    // A shown texture is the surface's colour: the light's ambient reflects off the texture
    // alone. An outside file's ambient colour (often 0 or 0.2) would darken it to nothing.
    result += t.amb;
  #elif defined(BASE_TEXTURE)
    result += ambColour * t.amb;
  #else
    result += ambColour * t.amb + Emissive;
  #endif
#endif
    vec3 spec = Specular * t.spec;
#if defined(BASE_TEXTURE) || defined(REFLECTION)
    vsOut.specular = clamp(spec, 0.0, 1.0);
#else
    result += spec;
    vsOut.specular = vec3(0.0);
#endif
    float alpha = 1.0;
#ifdef DIFFUSE_VERTEX_COLORS
    alpha = vertexColour.a;
#endif
    vsOut.diffuse = vec4(clamp(result, 0.0, 1.0), alpha);
    vsOut.diffColour = diffColour;
    vsOut.ambColour = ambColour;

    vsOut.texCoord = (BaseTextureTransform * vec4(inTexCoord, 0.0, 1.0)).xy;
    vsOut.clipUV = (UVClipTransform * vec4(inTexCoord, 0.0, 1.0)).xy;
    vsOut.reflectDir = reflect(V, N);
    vsOut.shadowPos = ShadowMapXForm * Pw;
    vsOut.viewNormal = (WorldViewInverseTranspose * vec4(normal, 0.0)).xyz;
    vec4 Pv = WorldView * P;
    vsOut.eyeDir = -Pv.xyz;
    vsOut.depth = Pv.z;
    vsOut.worldPos = Pw.xyz;
#ifdef CLIPPING
    for (int i = 0; i < 8; ++i)
        gl_ClipDistance[i] = i < ClippingPlaneCount ? dot(Pw, ClippingPlanes[i]) : 1.0;
#endif
}
)GLSL";

// Each vertex gets its distances to the triangle's edges in window pixels; triangles
// crossing the near plane pass two screen lines instead.
const char* const kGeometry = R"GLSL(
[geometry WIREFRAME_OVERLAY]
layout(triangles) in;
layout(triangle_strip, max_vertices = 3) out;
@IN@
@OUT@
noperspective out vec3 gEdgeDistance;
flat out int gCase;
flat out vec4 gLineA;
flat out vec4 gLineB;
#ifdef CLIPPING
out float gl_ClipDistance[8];
#endif

vec2 toWindow(vec4 c)
{
    float w = abs(c.w) > 1e-12 ? c.w : 1e-12;
    return vec2(ViewportPixelSize.x * 0.5 * (c.x / w + 1.0), ViewportPixelSize.y * 0.5 * (1.0 - c.y / w));
}

vec2 direction(vec2 to, vec2 from)
{
    vec2 d = to - from;
    return dot(d, d) > 1e-12 ? normalize(d) : vec2(1.0, 0.0);
}

void main()
{
    vec2 p[3];
    int kase = 0;
    for (int i = 0; i < 3; ++i) {
        vec4 c = gl_in[i].gl_Position;
        p[i] = toWindow(c);
        bool behind = c.w <= 0.0 || c.z / c.w < -1.0;
        kase += behind ? (4 >> i) : 0;
    }
    if (kase == 7)
        return;
    const int aPoint[7] = int[7](0, 0, 0, 0, 1, 1, 2);
    const int aFrom[7] = int[7](2, 2, 1, 1, 0, 0, 0);
    const int bPoint[7] = int[7](1, 1, 2, 0, 2, 1, 2);
    const int bFrom[7] = int[7](2, 2, 1, 2, 0, 2, 1);
    vec4 lineA = vec4(p[aPoint[kase]], direction(p[aPoint[kase]], p[aFrom[kase]]));
    vec4 lineB = vec4(p[bPoint[kase]], direction(p[bPoint[kase]], p[bFrom[kase]]));
    float area = abs((p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[1].y - p[0].y) * (p[2].x - p[0].x));
    float h[3];
    for (int i = 0; i < 3; ++i) {
        vec2 e = p[(i + 2) % 3] - p[(i + 1) % 3];
        float len = length(e);
        h[i] = len > 0.0 ? area / len : 0.0;
    }
    for (int i = 0; i < 3; ++i) {
        gsOut.diffuse = gsIn[i].diffuse;
        gsOut.specular = gsIn[i].specular;
        gsOut.kept = gsIn[i].kept;
        gsOut.diffColour = gsIn[i].diffColour;
        gsOut.ambColour = gsIn[i].ambColour;
        gsOut.texCoord = gsIn[i].texCoord;
        gsOut.clipUV = gsIn[i].clipUV;
        gsOut.reflectDir = gsIn[i].reflectDir;
        gsOut.shadowPos = gsIn[i].shadowPos;
        gsOut.viewNormal = gsIn[i].viewNormal;
        gsOut.eyeDir = gsIn[i].eyeDir;
        gsOut.depth = gsIn[i].depth;
        gsOut.worldPos = gsIn[i].worldPos;
        gEdgeDistance = vec3(i == 0 ? h[0] : 0.0, i == 1 ? h[1] : 0.0, i == 2 ? h[2] : 0.0);
        gCase = kase;
        gLineA = lineA;
        gLineB = lineB;
#ifdef CLIPPING
        for (int k = 0; k < 8; ++k)
            gl_ClipDistance[k] = k < ClippingPlaneCount ? dot(vec4(gsIn[i].worldPos, 1.0), ClippingPlanes[k]) : 1.0;
#endif
        gl_Position = gl_in[i].gl_Position;
        EmitVertex();
    }
    EndPrimitive();
}
)GLSL";

const char* const kFragment = R"GLSL(
[fragment]
@IN@
uniform vec4 Tint = vec4(1.0);
uniform vec3 Emissive = vec3(0.0);
uniform vec3 Specular = vec3(0.0);
uniform float Opacity = 1.0;
uniform float UnlitScale = 1.0;
#ifdef BASE_TEXTURE
uniform sampler2D BaseTexture;
#endif
uniform vec3 BaseTextureTint = vec3(1.0);
uniform bool BaseTextureAlphaFlag = false;
#ifdef REFLECTION
uniform sampler2D EnvironmentTexture;
#endif
uniform float ReflectionBlend = 0.0;
#ifdef SHADOW
uniform sampler2D ShadowMap;
#endif
uniform float ShadowMapSize = 512.0;
uniform int AlphaTestFunction = 8;
uniform float AlphaTestReference = 1.0;
#ifdef DEPTH_PEELING_PEEL
uniform sampler2D DepthTexture;
#endif
uniform vec4 BackFaceColor = vec4(0.38, 0.30, 0.22, 1.0);
uniform vec4 WireColor = vec4(0.01, 0.01, 0.01, 1.0);
uniform float WireLineWidth = 0.1;
uniform float OcclusionViewDepth = 5.0;
#ifdef WIREFRAME_OVERLAY
noperspective in vec3 gEdgeDistance;
flat in int gCase;
flat in vec4 gLineA;
flat in vec4 gLineB;
#endif
layout(location = 0) out vec4 fragColor;
#if defined(WEIGHTED_AVERAGE) || defined(DEPTH_PEELING_INIT) || defined(DEPTH_PEELING_PEEL)
layout(location = 1) out vec4 fragSecond;
#endif

#ifdef SHADOW
float shadowFactor(vec4 s)
{
    vec3 n = s.xyz / (abs(s.w) > 1e-12 ? s.w : 1e-12);
    if (any(lessThan(n, vec3(-1.0))) || any(greaterThan(n, vec3(1.0))))
        return 1.0;
    float texel = 1.0 / ShadowMapSize;
    vec2 uv = n.xy * 0.5 + 0.5 - 0.5 * texel;
    float depth = n.z * 0.5 + 0.5;
    vec2 f = fract(uv * ShadowMapSize);
    float s00 = depth <= texture(ShadowMap, uv).r ? 1.0 : 0.0;
    float s10 = depth <= texture(ShadowMap, uv + vec2(texel, 0.0)).r ? 1.0 : 0.0;
    float s01 = depth <= texture(ShadowMap, uv + vec2(0.0, texel)).r ? 1.0 : 0.0;
    float s11 = depth <= texture(ShadowMap, uv + vec2(texel, texel)).r ? 1.0 : 0.0;
    return mix(mix(s00, s10, f.x), mix(s01, s11, f.x), f.y);
}
#endif

#ifdef REFLECTION
// The environment is a latitude-longitude picture sampled along the reflection.
vec3 environment(vec3 d)
{
    d = dot(d, d) > 0.0 ? normalize(d) : vec3(0.0, 0.0, 1.0);
    vec2 uv = vec2(atan(d.x, -d.z) / 6.2831853 + 0.5, acos(clamp(d.y, -1.0, 1.0)) / 3.1415927);
    return texture(EnvironmentTexture, uv).rgb;
}
#endif

#ifdef ALPHA_TEST
bool alphaPasses(float a)
{
    const float eps = 1e-5;
    float r = AlphaTestReference;
    if (AlphaTestFunction == 1) return false;
    if (AlphaTestFunction == 2) return a < r - eps;
    if (AlphaTestFunction == 3) return abs(a - r) <= eps;
    if (AlphaTestFunction == 4) return a <= r + eps;
    if (AlphaTestFunction == 5) return a > r + eps;
    if (AlphaTestFunction == 6) return abs(a - r) >= eps;
    if (AlphaTestFunction == 7) return a >= r - eps;
    return true;
}
#endif

#ifdef WIREFRAME_OVERLAY
float lineDistance(vec2 q, vec4 line)
{
    vec2 d = q - line.xy;
    return abs(d.x * line.w - d.y * line.z);
}

float edgeDistance()
{
    if (gCase == 0)
        return min(gEdgeDistance.x, min(gEdgeDistance.y, gEdgeDistance.z));
    vec2 q = vec2(gl_FragCoord.x, ViewportPixelSize.y - gl_FragCoord.y);
    float d = min(lineDistance(q, gLineA), lineDistance(q, gLineB));
    if (gCase == 1 || gCase == 2 || gCase == 4) {
        vec2 ab = gLineB.xy - gLineA.xy;
        if (dot(ab, ab) > 1e-12)
            d = min(d, lineDistance(q, vec4(gLineA.xy, normalize(ab))));
    }
    return d;
}
#endif

void main()
{
#ifdef UV_CLIP
    if (any(lessThan(fsIn.clipUV, vec2(0.0))) || any(greaterThan(fsIn.clipUV, vec2(1.0))))
        discard;
#endif
    float shadow = 1.0;
#ifdef SHADOW
    shadow = shadowFactor(fsIn.shadowPos);
#endif
    vec4 result;
    // The inside of an open surface (seen through a hole) shows in its own colour.
#ifdef XRAY_MODE
    bool backFace = false;
#else
    bool backFace = !gl_FrontFacing;
#endif
    if (backFace) {
        result = BackFaceColor;
    } else {
        vec3 c = fsIn.diffuse.rgb;
        vec4 t = vec4(1.0);
#ifdef BASE_TEXTURE
        t = texture(BaseTexture, fsIn.texCoord) * vec4(BaseTextureTint, 1.0);
  #ifdef BASE_TEXTURE_INVERT
        t.rgb = 1.0 - t.rgb;
  #endif
  #ifdef DECAL_TEXTURE_MODE
        c *= mix(fsIn.diffColour, t.rgb, t.a);
  #else
        c *= t.rgb;
  #endif
#endif
        c *= shadow;
#if defined(DECAL_TEXTURE_MODE)
        c += UnlitScale * Emissive + UnlitScale * mix(fsIn.ambColour, t.rgb, t.a) * fsIn.kept;
#elif defined(SHADOW)
        c += UnlitScale * fsIn.kept;
#elif defined(BASE_TEXTURE)
        c += UnlitScale * Emissive;
#endif
#ifdef REFLECTION
        c = mix(c, environment(fsIn.reflectDir) * Specular, ReflectionBlend);
#endif
        c += fsIn.specular * shadow;
#ifdef DIFFUSE_VERTEX_COLORS_ALPHA
        float a = fsIn.diffuse.a;
#else
        float a = Opacity;
#endif
        if (BaseTextureAlphaFlag)
            a *= t.a;
#ifdef ALPHA_TEST
        if (!alphaPasses(a))
            discard;
#endif
        result = vec4(c, a * ExtraColorAndAlpha.a);
    }
#ifdef TINT
    result *= Tint;
#endif
#ifdef OCCLUDE_VIEW_MODE
    if (fsIn.depth > 0.0 && fsIn.depth < OcclusionViewDepth)
        result.a = max(0.2, clamp(pow(fsIn.depth / OcclusionViewDepth, 3.0), 0.0, 1.0));
#endif
#ifdef XRAY_MODE
    vec3 e = fsIn.eyeDir;
    vec3 n = fsIn.viewNormal;
    float facing = (dot(e, e) > 0.0 && dot(n, n) > 0.0) ? abs(dot(normalize(e), normalize(n))) : 0.0;
    result.a *= pow(max(1.0 - facing, 0.0), 1.5);
    result.rgb = vec3(0.03, 0.572, 0.715);
#endif
#if defined(WEIGHTED_AVERAGE)
    fragColor = max(vec4(result.rgb * result.a, result.a), vec4(0.0));
    fragSecond = vec4(1.0, 0.0, 0.0, 0.0);
#elif defined(DEPTH_PEELING_INIT) || defined(DEPTH_PEELING_PEEL)
    float depth = gl_FragCoord.z * 2.0 - 1.0;
  #ifdef DEPTH_PEELING_PEEL
    float previous = texelFetch(DepthTexture, ivec2(gl_FragCoord.xy), 0).r;
    if (depth <= previous + 5e-8)
        discard;
  #endif
    fragColor = max(result, vec4(0.0));
    fragSecond = vec4(depth, 0.0, 0.0, 0.0);
#else
  #ifdef WIREFRAME_OVERLAY
    float s = smoothstep(WireLineWidth - 1.0, WireLineWidth + 1.0, edgeDistance());
    result = mix(WireColor, result, s);
  #endif
    fragColor = result;
#endif
}
)GLSL";

std::string replaced(std::string text, const std::string& tag, const std::string& with)
{
    const size_t at = text.find(tag);
    if (at != std::string::npos)
        text.replace(at, tag.size(), with);
    return text;
}

const std::string& glCoreMaterialSource()
{
    static const std::string source = std::string(kCommon) + replaced(kVertex, "@OUT@", varyings("out", "vsOut")) +
                                      replaced(replaced(kGeometry, "@IN@", varyings("in", "gsIn[]")), "@OUT@",
                                               varyings("out", "gsOut")) +
                                      replaced(kFragment, "@IN@", varyings("in", "fsIn"));
    return source;
}

// Full-screen quad of the device library: uv (0, 0) at the top left; targets are read
// with rows from the bottom.
const char* const kQuadVertex = R"GLSL(
[vertex]
layout(location = 0) in vec3 inPosition;
layout(location = 3) in vec2 inTexCoord;
out vec2 vUV;
void main()
{
    gl_Position = vec4(inPosition.xy, 0.0, 1.0);
    vUV = vec2(inTexCoord.x, 1.0 - inTexCoord.y);
}
)GLSL";

std::string blurTechnique(const char* name, const char* axis)
{
    return std::string("[technique ") + name + "]\n" + kQuadVertex + R"GLSL(
[fragment]
uniform sampler2D gSourceTex;
in vec2 vUV;
out vec4 color;
void main()
{
    const float w[9] = float[9](0.93, 0.8, 0.7, 0.6, 0.5, 0.4, 0.3, 0.2, 0.1);
    vec2 step = )GLSL" + axis + R"GLSL( / vec2(textureSize(gSourceTex, 0));
    vec4 sum = texture(gSourceTex, vUV);
    float total = 1.0;
    for (int i = 0; i < 9; ++i) {
        vec2 o = float(i + 1) * step;
        sum += w[i] * (texture(gSourceTex, clamp(vUV + o, 0.0, 1.0)) + texture(gSourceTex, clamp(vUV - o, 0.0, 1.0)));
        total += 2.0 * w[i];
    }
    color = sum / total;
}
)GLSL";
}

const char* const kBlurKernel = R"GLSL(
[fragment]
uniform sampler2D gSourceTex;
in vec2 vUV;
out vec4 color;
void main()
{
    const int r = 5;
    vec2 px = 1.0 / vec2(textureSize(gSourceTex, 0));
    float glow = 0.0;
    for (int j = -r; j <= r; ++j)
        for (int i = -r; i <= r; ++i) {
            float x = float(i) / float(r), y = float(j) / float(r);
            float a = texture(gSourceTex, clamp(vUV + vec2(i, j) * px, 0.0, 1.0)).a;
            glow += a * 0.6 * ((1.0 - abs(x)) + (1.0 - abs(y)));
        }
    color = vec4(glow / float((2 * r + 1) * (2 * r + 1)));
}
)GLSL";

const char* const kComposite = R"GLSL(
[fragment]
uniform sampler2D tex;
uniform sampler2D texBlur;
in vec2 vUV;
out vec4 color;
void main()
{
    vec4 scene = texelFetch(tex, ivec2(gl_FragCoord.xy), 0);
    color = scene.a > 0.0 ? scene : texture(texBlur, vUV);
}
)GLSL";

bool hasGlow(const std::string& type) { return type == "VirtualDeviceGLCore"; }

} // namespace

const char* ZvmBasicMaterialSource(const std::string&) { return glCoreMaterialSource().c_str(); }

std::string ZvmGlowBlurSource(const std::string& deviceTypeName)
{
    if (!hasGlow(deviceTypeName))
        return std::string();
    return "[common]\nuniform vec2 ViewportPixelSize;\n" + blurTechnique("BlurHoriz", "vec2(1.0, 0.0)") +
           blurTechnique("BlurVert", "vec2(0.0, 1.0)") + "[technique BlurKernel]\n" + kQuadVertex + kBlurKernel;
}

std::string ZvmGlowCompositeSource(const std::string& deviceTypeName)
{
    if (!hasGlow(deviceTypeName))
        return std::string();
    return std::string("[technique Composite]\n") + kQuadVertex + kComposite;
}

} // namespace Devices
} // namespace KVX
