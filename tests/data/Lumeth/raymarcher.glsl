// A small raymarcher: a bouncing sphere over a checker floor, soft shadow and fog.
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
        col = albedo * (0.15 + 0.85 * diffuse);
        col = mix(col, sky, 1.0 - exp(-0.02 * hit.x * hit.x));
    }
    fragColor = vec4(pow(col, vec3(0.4545)), 1.0);
}
