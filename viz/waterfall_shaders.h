#pragma once
// The waterfall's one shader program. A negative uAlphaOverride keeps each vertex's own
// alpha; 0 or more replaces it (the row lines are drawn opaque with 1.0).

inline constexpr const char* kWaterfallVertexShader = R"(
#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aColor;
uniform mat4 uMVP;
uniform float uPointSize;
out vec4 vColor;
void main() {
    gl_Position = uMVP * vec4(aPos, 1.0);
    gl_PointSize = uPointSize;
    vColor = aColor;
}
)";

inline constexpr const char* kWaterfallFragmentShader = R"(
#version 330 core
in vec4 vColor;
uniform float uAlphaOverride;
out vec4 FragColor;
void main() {
    vec4 c = vColor;
    if (uAlphaOverride >= 0.0) c.a = uAlphaOverride;
    FragColor = c;
}
)";
