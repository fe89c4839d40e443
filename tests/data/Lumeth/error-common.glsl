// Shared helpers with a mistake in them.
float shade(vec2 p) {
    return p.x * p.y * shadeScale; // FIRST ERROR
}

float glow(float x) { return exp(-x * x); }
