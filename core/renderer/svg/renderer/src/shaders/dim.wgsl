// Dim Shader: draws nothing itself. The pipeline blends colour as Zero, Constant, so every
// pixel under the triangle becomes its own colour times the blend constant.

@fragment
fn fs_main() -> @location(0) vec4<f32> {
    return vec4<f32>(0.0, 0.0, 0.0, 0.0);
}
