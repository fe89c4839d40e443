// Used to time the transpiler: a shader of the size users typically write, with a control,
// a raymarch loop, soft shadows, occlusion, fbm clouds and a grade.
//
// Camera: a fixed eye looking down +z.
// Scene:  a sphere that bounces with time over a checker floor.
// Light:  one directional light with a soft shadow and a rim.
// Sky:    a gradient with fbm clouds.
// Grade:  a filmic curve, a vignette and a faint palette tint.
//
// A typical user shader: raymarcher: a bouncing sphere over a checker floor, soft shadow and fog.
// #template generator
// #float label="Bounce" min=0 max=2 default=1
uniform float uBounce;

float sdSphere(vec3 p, float r) { return length(p) - r; }
float sdPlane(vec3 p) { return p.y + 1.0; }

vec2 scene(vec3 p) {
    vec3 c = vec3(0.0, abs(sin(iTime * 2.0)) * uBounce, 4.0);
    float s = sdSphere(p - c, 1.0);
    float f = sdPlane(p);
    return s < f ? vec2(s, 1.0) : vec2(f, 2.0);
}

vec3 normalAt(vec3 p) {
    const vec2 e = vec2(0.001, 0.0);
    return normalize(vec3(scene(p + e.xyy).x - scene(p - e.xyy).x,
                          scene(p + e.yxy).x - scene(p - e.yxy).x,
                          scene(p + e.yyx).x - scene(p - e.yyx).x));
}

float softShadow(vec3 ro, vec3 rd) {
    float res = 1.0;
    float t = 0.02;
    for (int i = 0; i < 48; i++) {
        float h = scene(ro + rd * t).x;
        res = min(res, 8.0 * h / t);
        t += clamp(h, 0.02, 0.2);
        if (h < 0.001 || t > 10.0) break;
    }
    return clamp(res, 0.0, 1.0);
}

// Value noise and fbm for a cloudy sky.
float bnHash(vec2 p) {
    p = fract(p * vec2(123.34, 456.21));
    p += dot(p, p + 45.32);
    return fract(p.x * p.y);
}

float bnNoise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    return mix(mix(bnHash(i), bnHash(i + vec2(1.0, 0.0)), u.x),
               mix(bnHash(i + vec2(0.0, 1.0)), bnHash(i + vec2(1.0, 1.0)), u.x), u.y);
}

float bnFbm(vec2 p) {
    float sum = 0.0;
    float amp = 0.5;
    for (int i = 0; i < 6; i++) {
        sum += amp * bnNoise(p);
        p = mat2(1.6, 1.2, -1.2, 1.6) * p;
        amp *= 0.5;
    }
    return sum;
}

vec3 bnPalette(float t) {
    vec3 a = vec3(0.5, 0.5, 0.5);
    vec3 b = vec3(0.5, 0.5, 0.5);
    vec3 c = vec3(1.0, 1.0, 1.0);
    vec3 d = vec3(0.00, 0.33, 0.67);
    return a + b * cos(6.28318 * (c * t + d));
}

vec3 bnTonemap(vec3 x) {
    const float a = 2.51;
    const float b = 0.03;
    const float c = 2.43;
    const float d = 0.59;
    const float e = 0.14;
    return clamp((x * (a * x + b)) / (x * (c * x + d) + e), 0.0, 1.0);
}

vec3 bnSky(vec3 rd) {
    float clouds = bnFbm(rd.xz / max(rd.y, 0.05) * 2.0 + iTime * 0.05);
    vec3 base = mix(vec3(0.7, 0.8, 1.0), vec3(0.2, 0.3, 0.6), clamp(rd.y * 2.0, 0.0, 1.0));
    return mix(base, vec3(1.0), smoothstep(0.5, 0.8, clouds) * 0.6);
}

float bnVignette(vec2 uv) {
    uv *= 1.0 - uv.yx;
    return pow(uv.x * uv.y * 15.0, 0.25);
}

vec3 bnGrade(vec3 col, vec2 uv) {
    col = bnTonemap(col * 1.2);
    col *= bnVignette(uv);
    col += 0.03 * bnPalette(uv.x + iTime * 0.1);
    return col;
}

// Ambient occlusion from five short steps along the normal.
float bnOcclusion(vec3 p, vec3 n) {
    float occ = 0.0;
    float weight = 1.0;
    for (int i = 1; i <= 5; i++) {
        float h = 0.02 + 0.12 * float(i) / 5.0;
        float d = scene(p + n * h).x;
        occ += (h - d) * weight;
        weight *= 0.85;
    }
    return clamp(1.0 - 2.5 * occ, 0.0, 1.0);
}

// A warm rim light on the sphere's edge.
vec3 bnRim(vec3 n, vec3 rd) {
    float rim = pow(1.0 - max(dot(n, -rd), 0.0), 3.0);
    return vec3(1.0, 0.7, 0.4) * rim * 0.4;
}

void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec2 uv = (fragCoord - 0.5 * iResolution.xy) / iResolution.y;
    vec3 ro = vec3(0.0, 0.5, -1.0);
    vec3 rd = normalize(vec3(uv, 1.2));
    float t = 0.0;
    vec2 hit = vec2(-1.0);
    for (int i = 0; i < 128; i++) {
        vec2 d = scene(ro + rd * t);
        if (d.x < 0.001) { hit = vec2(t, d.y); break; }
        t += d.x;
        if (t > 40.0) break;
    }
    vec3 sky = mix(vec3(0.7, 0.8, 1.0), vec3(0.2, 0.3, 0.6), uv.y + 0.5);
    vec3 col = sky;
    if (hit.x > 0.0) {
        vec3 p = ro + rd * hit.x;
        vec3 n = normalAt(p);
        vec3 light = normalize(vec3(0.6, 0.8, -0.4));
        float diffuse = max(dot(n, light), 0.0) * softShadow(p + n * 0.01, light);
        vec3 albedo = hit.y < 1.5 ? vec3(0.9, 0.3, 0.2)
                                  : vec3(0.3 + 0.5 * mod(floor(p.x) + floor(p.z), 2.0));
        col = albedo * (0.15 * bnOcclusion(p, n) + 0.85 * diffuse) + bnRim(n, rd);
        col = mix(col, sky, 1.0 - exp(-0.02 * hit.x * hit.x));
    }
    col = bnGrade(col, fragCoord / iResolution.xy) + 0.02 * bnSky(rd);
    fragColor = vec4(pow(col, vec3(0.4545)), 1.0);
}
