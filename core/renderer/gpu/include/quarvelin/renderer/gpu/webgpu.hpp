// Our own declarations of the WebGPU C interface (webgpu.h as built into the Dawn library
// libwebgpu_wrapper.so that the build places beside the program): exactly the types, enum
// values and functions this program uses, with the struct layouts of that build. The library
// is opened at run time, so the functions are pointers in a table (see library.hpp) rather
// than linked symbols.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Basic types ---------------------------------------------------------------------------

using WGPUBool = std::uint32_t;
using WGPUFlags = std::uint64_t;

// Text crosses the interface as a pointer plus a byte count, so it need not end in a null byte. On
// x86-64 that is 8 + 8 = 16 bytes, which the size check near the end of this file holds.
struct WGPUStringView {
    const char* data;
    std::size_t length;
};
// Given as a length, WGPU_STRLEN tells the library that data is null-terminated and that it must
// find the length itself. A C string literal can therefore go in as {"label", WGPU_STRLEN}.
inline constexpr std::size_t WGPU_STRLEN = SIZE_MAX;
// As the size in a buffer binding or a vertex or index buffer call, this stands for everything
// from the offset to the end of the buffer.
inline constexpr std::uint64_t WGPU_WHOLE_SIZE = UINT64_MAX;
// The mapping counterpart of WGPU_WHOLE_SIZE. It is typed size_t because wgpuBufferMapAsync and
// the mapped-range calls take size_t offsets and sizes.
inline constexpr std::size_t WGPU_WHOLE_MAP_SIZE = SIZE_MAX;
// The depthSlice a colour attachment gives when its view is not of a 3D texture; every texture
// named in this interface is 2D.
inline constexpr std::uint32_t WGPU_DEPTH_SLICE_UNDEFINED = UINT32_MAX;
// Limit values that state no requirement for that limit. A WGPULimits filled with them asks for
// nothing beyond the defaults.
inline constexpr std::uint32_t WGPU_LIMIT_U32_UNDEFINED = UINT32_MAX;
inline constexpr std::uint64_t WGPU_LIMIT_U64_UNDEFINED = UINT64_MAX;

// Each handle is a pointer to its own incomplete struct, so handles of different kinds never
// convert into one another, and only the library sees what they point at. For example,
// QUARVELIN_WGPU_OBJECT(WGPUQueue) gives using WGPUQueue = struct WGPUQueueImpl*. A null handle is
// the null pointer.
#define QUARVELIN_WGPU_OBJECT(Name) using Name = struct Name##Impl*;
QUARVELIN_WGPU_OBJECT(WGPUAdapter)
QUARVELIN_WGPU_OBJECT(WGPUBindGroup)
QUARVELIN_WGPU_OBJECT(WGPUBindGroupLayout)
QUARVELIN_WGPU_OBJECT(WGPUBuffer)
QUARVELIN_WGPU_OBJECT(WGPUCommandBuffer)
QUARVELIN_WGPU_OBJECT(WGPUCommandEncoder)
QUARVELIN_WGPU_OBJECT(WGPUDevice)
QUARVELIN_WGPU_OBJECT(WGPUInstance)
QUARVELIN_WGPU_OBJECT(WGPUPipelineLayout)
QUARVELIN_WGPU_OBJECT(WGPUQueue)
QUARVELIN_WGPU_OBJECT(WGPURenderPassEncoder)
QUARVELIN_WGPU_OBJECT(WGPURenderPipeline)
QUARVELIN_WGPU_OBJECT(WGPUSampler)
QUARVELIN_WGPU_OBJECT(WGPUShaderModule)
QUARVELIN_WGPU_OBJECT(WGPUSurface)
QUARVELIN_WGPU_OBJECT(WGPUTexture)
QUARVELIN_WGPU_OBJECT(WGPUTextureView)
#undef QUARVELIN_WGPU_OBJECT

// ---- Enumerations (32-bit) -----------------------------------------------------------------

enum WGPUAdapterType : std::uint32_t {
    // Every enum here has a fixed 32-bit underlying type, so it takes the same 4 bytes as in the C
    // interface. Values cross into the library unchanged, so each listed value must equal the
    // loaded build's. adapterType in WGPUAdapterInfo holds one of these.
    WGPUAdapterType_DiscreteGPU = 1,
    WGPUAdapterType_IntegratedGPU = 2,
    WGPUAdapterType_CPU = 3,
    WGPUAdapterType_Unknown = 4,
};

// ClampToEdge repeats the border texel for coordinates outside [0, 1]. With linear filtering, a
// coordinate at 1.0 therefore never blends in texels from the opposite edge, as Repeat would.
enum WGPUAddressMode : std::uint32_t {
    WGPUAddressMode_Undefined = 0,
    WGPUAddressMode_ClampToEdge = 1,
    WGPUAddressMode_Repeat = 2,
    WGPUAddressMode_MirrorRepeat = 3,
};

// Undefined in WGPURequestAdapterOptions::backendType lets the library use its default backend.
// Null and OpenGL are listed although setup.hpp's adapter walk never takes them, so adapters
// reporting them can be recognised.
enum WGPUBackendType : std::uint32_t {
    WGPUBackendType_Undefined = 0,
    WGPUBackendType_Null = 1,
    WGPUBackendType_WebGPU = 2,
    WGPUBackendType_D3D11 = 3,
    WGPUBackendType_D3D12 = 4,
    WGPUBackendType_Metal = 5,
    WGPUBackendType_Vulkan = 6,
    WGPUBackendType_OpenGL = 7,
    WGPUBackendType_OpenGLES = 8,
};

// One as source factor with OneMinusSrcAlpha as destination factor is the blend for premultiplied
// colour, which is what upload_texture uploads. Constant weights by the colour set with
// wgpuRenderPassEncoderSetBlendConstant. The gaps in the numbering belong to factors not named
// here.
enum WGPUBlendFactor : std::uint32_t {
    WGPUBlendFactor_Undefined = 0,
    WGPUBlendFactor_Zero = 1,
    WGPUBlendFactor_One = 2,
    WGPUBlendFactor_OneMinusSrcAlpha = 6,
    WGPUBlendFactor_Constant = 12,
};

// out = src * srcFactor + dst * dstFactor. With One and OneMinusSrcAlpha and a source alpha of
// 0.25, the result keeps 75% of what was drawn before.
enum WGPUBlendOperation : std::uint32_t {
    WGPUBlendOperation_Undefined = 0,
    WGPUBlendOperation_Add = 1,
};

// BindingNotUsed is 0, so a zero-filled WGPUBufferBindingLayout marks a layout entry as holding no
// buffer.
enum WGPUBufferBindingType : std::uint32_t {
    WGPUBufferBindingType_BindingNotUsed = 0,
    WGPUBufferBindingType_Uniform = 2,
};

// With WaitAnyOnly, a callback runs only inside wgpuInstanceWaitAny on the thread waiting for its
// future. The other two modes let the library run it at other times as well.
enum WGPUCallbackMode : std::uint32_t {
    WGPUCallbackMode_WaitAnyOnly = 1,
    WGPUCallbackMode_AllowProcessEvents = 2,
    WGPUCallbackMode_AllowSpontaneous = 3,
};

// Undefined (0) in WGPUSamplerDescriptor::compare gives an ordinary sampler rather than a
// comparison sampler.
enum WGPUCompareFunction : std::uint32_t {
    WGPUCompareFunction_Undefined = 0,
};

// How the window system combines a presented frame's alpha with what lies behind the window.
// can_present requires the surface to offer at least one of these.
enum WGPUCompositeAlphaMode : std::uint32_t {
    WGPUCompositeAlphaMode_Auto = 0,
    WGPUCompositeAlphaMode_Opaque = 1,
    WGPUCompositeAlphaMode_Premultiplied = 2,
    WGPUCompositeAlphaMode_Unpremultiplied = 3,
    WGPUCompositeAlphaMode_Inherit = 4,
};

// Back drops triangles wound against the front face. With a CCW front face, the counter-clockwise
// triangles of kQuadIndices survive Back culling.
enum WGPUCullMode : std::uint32_t {
    WGPUCullMode_Undefined = 0,
    WGPUCullMode_None = 1,
    WGPUCullMode_Front = 2,
    WGPUCullMode_Back = 3,
};

// The reason handed to the device-lost callback. wgpuDeviceForceLoss takes one of these as the
// reason it asks the library to report.
enum WGPUDeviceLostReason : std::uint32_t {
    WGPUDeviceLostReason_Unknown = 1,
    WGPUDeviceLostReason_Destroyed = 2,
    WGPUDeviceLostReason_CallbackCancelled = 3,
    WGPUDeviceLostReason_FailedCreation = 4,
};

// setup.hpp counts the Validation, OutOfMemory and Internal kinds among uncaptured errors. NoError
// is 1, not 0.
enum WGPUErrorType : std::uint32_t {
    WGPUErrorType_NoError = 1,
    WGPUErrorType_Validation = 2,
    WGPUErrorType_OutOfMemory = 3,
    WGPUErrorType_Internal = 4,
    WGPUErrorType_Unknown = 5,
};

// setup.hpp asks for Core first and Compatibility second. Undefined, 0, leaves the level to the
// library.
enum WGPUFeatureLevel : std::uint32_t {
    WGPUFeatureLevel_Undefined = 0,
    WGPUFeatureLevel_Compatibility = 1,
    WGPUFeatureLevel_Core = 2,
};

// The only feature the device is asked for, because worker threads create and upload textures
// while another thread draws. wgpuAdapterHasFeature tells whether an adapter offers it.
enum WGPUFeatureName : std::uint32_t {
    WGPUFeatureName_ImplicitDeviceSynchronization = 0x50004,
};

// Linear filtering blends the texels nearest a sample point, so a painted texel can colour samples
// up to one texel beyond it. This is the reason drawn_region grows the painted box by one texel on
// each side.
enum WGPUFilterMode : std::uint32_t {
    WGPUFilterMode_Undefined = 0,
    WGPUFilterMode_Nearest = 1,
    WGPUFilterMode_Linear = 2,
};

// CCW matches the winding of kQuadIndices and the front face that RenderPipelineParts fixes for
// every pipeline.
enum WGPUFrontFace : std::uint32_t {
    WGPUFrontFace_Undefined = 0,
    WGPUFrontFace_CCW = 1,
    WGPUFrontFace_CW = 2,
};

// Uint16 matches the std::uint16_t of kQuadIndices: 6 indices take 12 bytes. stripIndexFormat
// stays Undefined for triangle lists.
enum WGPUIndexFormat : std::uint32_t {
    WGPUIndexFormat_Undefined = 0,
    WGPUIndexFormat_Uint16 = 1,
    WGPUIndexFormat_Uint32 = 2,
};

// Load keeps what the attachment already holds; Clear first fills it with the attachment's
// clearValue.
enum WGPULoadOp : std::uint32_t {
    WGPULoadOp_Undefined = 0,
    WGPULoadOp_Load = 1,
    WGPULoadOp_Clear = 2,
};

// Only success is named. Any other status means the buffer did not become mapped, and no mapped
// range may be read.
enum WGPUMapAsyncStatus : std::uint32_t {
    WGPUMapAsyncStatus_Success = 1,
};

// Mipmap filtering only matters for textures with more than one mip level.
enum WGPUMipmapFilterMode : std::uint32_t {
    WGPUMipmapFilterMode_Undefined = 0,
    WGPUMipmapFilterMode_Nearest = 1,
    WGPUMipmapFilterMode_Linear = 2,
};

// Fifo waits for the display's refresh and is the one mode the standard requires every surface to
// support. Mailbox replaces a frame still waiting; Immediate shows frames at once and may tear.
enum WGPUPresentMode : std::uint32_t {
    WGPUPresentMode_Undefined = 0,
    WGPUPresentMode_Fifo = 1,
    WGPUPresentMode_FifoRelaxed = 2,
    WGPUPresentMode_Immediate = 3,
    WGPUPresentMode_Mailbox = 4,
};

// Each triangle takes three indices of its own, so the two-triangle quad needs six.
enum WGPUPrimitiveTopology : std::uint32_t {
    WGPUPrimitiveTopology_Undefined = 0,
    WGPUPrimitiveTopology_TriangleList = 4,
};

// The status passed to the callback of wgpuQueueOnSubmittedWorkDone, whose signature is declared
// above.
enum WGPUQueueWorkDoneStatus : std::uint32_t {
    WGPUQueueWorkDoneStatus_Success = 1,
};

// Unavailable means no adapter matched the options, for instance when the backend asked for is
// absent.
enum WGPURequestAdapterStatus : std::uint32_t {
    WGPURequestAdapterStatus_Success = 1,
    WGPURequestAdapterStatus_CallbackCancelled = 2,
    WGPURequestAdapterStatus_Unavailable = 3,
    WGPURequestAdapterStatus_Error = 4,
};

enum WGPURequestDeviceStatus : std::uint32_t {
    WGPURequestDeviceStatus_Success = 1,
    WGPURequestDeviceStatus_CallbackCancelled = 2,
    WGPURequestDeviceStatus_Error = 3,
};

// These tags tell the library which struct a chained pointer leads to: WGSL source on a shader
// module descriptor, an Xlib window on a surface descriptor, or Dawn's options on an instance
// descriptor.
enum WGPUSType : std::uint32_t {
    WGPUSType_ShaderSourceWGSL = 2,
    WGPUSType_SurfaceSourceXlibWindow = 6,
    WGPUSType_DawnInstanceDescriptor = 0x00050006,
};

// A Filtering sampler binding is what a linear sampler needs. It pairs with textures of sample
// type Float.
enum WGPUSamplerBindingType : std::uint32_t {
    WGPUSamplerBindingType_BindingNotUsed = 0,
    WGPUSamplerBindingType_Filtering = 2,
};

// Returned by the info, limits and capabilities queries. On Error the struct passed in holds
// nothing usable.
enum WGPUStatus : std::uint32_t {
    WGPUStatus_Success = 1,
    WGPUStatus_Error = 2,
};

// No storage textures are used. A zero-filled storageTexture part of a layout entry therefore
// marks it unused.
enum WGPUStorageTextureAccess : std::uint32_t {
    WGPUStorageTextureAccess_BindingNotUsed = 0,
};

// Store keeps what the pass drew; Discard leaves the attachment's content undefined after the
// pass.
enum WGPUStoreOp : std::uint32_t {
    WGPUStoreOp_Undefined = 0,
    WGPUStoreOp_Store = 1,
    WGPUStoreOp_Discard = 2,
};

// Suboptimal still yields a usable texture; the surface merely no longer matches its window
// exactly.
enum WGPUSurfaceGetCurrentTextureStatus : std::uint32_t {
    WGPUSurfaceGetCurrentTextureStatus_SuccessOptimal = 1,
    WGPUSurfaceGetCurrentTextureStatus_SuccessSuboptimal = 2,
};

// Colour textures have a single aspect, so All addresses exactly that one.
enum WGPUTextureAspect : std::uint32_t {
    WGPUTextureAspect_Undefined = 0,
    WGPUTextureAspect_All = 1,
};

enum WGPUTextureDimension : std::uint32_t {
    WGPUTextureDimension_Undefined = 0,
    WGPUTextureDimension_2D = 2,
};

// All four formats have 4 bytes per texel, as read_texture and TextureReadback require. The Srgb
// ones convert on every read and write, so shaders see linear values while the stored bytes are
// sRGB-encoded.
enum WGPUTextureFormat : std::uint32_t {
    WGPUTextureFormat_Undefined = 0,
    WGPUTextureFormat_RGBA8Unorm = 18,
    WGPUTextureFormat_RGBA8UnormSrgb = 19,
    WGPUTextureFormat_BGRA8Unorm = 23,
    WGPUTextureFormat_BGRA8UnormSrgb = 24,
};

// Float textures can be sampled with filtering; UnfilterableFloat ones only without it.
enum WGPUTextureSampleType : std::uint32_t {
    WGPUTextureSampleType_BindingNotUsed = 0,
    WGPUTextureSampleType_Float = 2,
    WGPUTextureSampleType_UnfilterableFloat = 3,
};

enum WGPUTextureViewDimension : std::uint32_t {
    WGPUTextureViewDimension_Undefined = 0,
    WGPUTextureViewDimension_2D = 2,
};

// Float32x3 is 12 bytes and Float32x2 is 8. QuadVertex's position and tex_coords therefore sit at
// offsets 0 and 12, for a 20-byte stride.
enum WGPUVertexFormat : std::uint32_t {
    WGPUVertexFormat_Float32x2 = 29,
    WGPUVertexFormat_Float32x3 = 30,
};

// Vertex advances the buffer once per vertex; Instance advances it once per drawn instance.
enum WGPUVertexStepMode : std::uint32_t {
    WGPUVertexStepMode_Undefined = 0,
    WGPUVertexStepMode_Vertex = 1,
    WGPUVertexStepMode_Instance = 2,
};

// TimedOut means wgpuInstanceWaitAny returned before any of its futures completed within the
// timeout.
enum WGPUWaitStatus : std::uint32_t {
    WGPUWaitStatus_Success = 1,
    WGPUWaitStatus_TimedOut = 2,
};

// ---- Bit flags (64-bit) --------------------------------------------------------------------

using WGPUBufferUsage = WGPUFlags;
// Usages OR into one 64-bit mask. A buffer that a texture is copied into and that is then mapped
// for reading takes MapRead | CopyDst = 0x9, since a map-read buffer may add no other usage.
inline constexpr WGPUBufferUsage WGPUBufferUsage_MapRead = 0x1;
inline constexpr WGPUBufferUsage WGPUBufferUsage_CopySrc = 0x4;
inline constexpr WGPUBufferUsage WGPUBufferUsage_CopyDst = 0x8;
// An index buffer filled by wgpuQueueWriteBuffer takes Index | CopyDst = 0x18. The quad vertex
// buffer, whose content is written again later, takes Vertex | CopyDst = 0x28.
inline constexpr WGPUBufferUsage WGPUBufferUsage_Index = 0x10;
inline constexpr WGPUBufferUsage WGPUBufferUsage_Vertex = 0x20;
// A uniform buffer such as one holding a 48-byte TransformUniform, written with
// wgpuQueueWriteBuffer, takes Uniform | CopyDst = 0x48.
inline constexpr WGPUBufferUsage WGPUBufferUsage_Uniform = 0x40;

using WGPUColorWriteMask = WGPUFlags;
// The write mask selects which channels the fragment output may change. Channels left out keep the
// attachment's value, whatever the blend says.
inline constexpr WGPUColorWriteMask WGPUColorWriteMask_Red = 0x1;
inline constexpr WGPUColorWriteMask WGPUColorWriteMask_Green = 0x2;
inline constexpr WGPUColorWriteMask WGPUColorWriteMask_Blue = 0x4;
inline constexpr WGPUColorWriteMask WGPUColorWriteMask_Alpha = 0x8;
// 0x1 | 0x2 | 0x4 | 0x8 = 0xF.
inline constexpr WGPUColorWriteMask WGPUColorWriteMask_All = 0xF;

using WGPUMapMode = WGPUFlags;
inline constexpr WGPUMapMode WGPUMapMode_Read = 0x1;

using WGPUShaderStage = WGPUFlags;
// In a bind group layout entry, Vertex | Fragment = 0x3 makes the binding visible to both stages.
inline constexpr WGPUShaderStage WGPUShaderStage_Vertex = 0x1;
inline constexpr WGPUShaderStage WGPUShaderStage_Fragment = 0x2;

using WGPUTextureUsage = WGPUFlags;
// The offscreen target's usage of render-attachment, copy-source and texture-binding is 0x10 | 0x1
// | 0x4 = 0x15. A texture filled by wgpuQueueWriteTexture and then sampled needs CopyDst |
// TextureBinding = 0x6.
inline constexpr WGPUTextureUsage WGPUTextureUsage_CopySrc = 0x1;
inline constexpr WGPUTextureUsage WGPUTextureUsage_CopyDst = 0x2;
inline constexpr WGPUTextureUsage WGPUTextureUsage_TextureBinding = 0x4;
inline constexpr WGPUTextureUsage WGPUTextureUsage_RenderAttachment = 0x10;

// ---- Callbacks -----------------------------------------------------------------------------

using WGPURequestAdapterCallback = void (*)(WGPURequestAdapterStatus status, WGPUAdapter adapter,
                                            WGPUStringView message, void* userdata1, void* userdata2);
using WGPURequestDeviceCallback = void (*)(WGPURequestDeviceStatus status, WGPUDevice device, WGPUStringView message,
                                           void* userdata1, void* userdata2);
using WGPUDeviceLostCallback = void (*)(const WGPUDevice* device, WGPUDeviceLostReason reason, WGPUStringView message,
                                        void* userdata1, void* userdata2);
using WGPUUncapturedErrorCallback = void (*)(const WGPUDevice* device, WGPUErrorType type, WGPUStringView message,
                                             void* userdata1, void* userdata2);
using WGPUBufferMapCallback = void (*)(WGPUMapAsyncStatus status, WGPUStringView message, void* userdata1,
                                       void* userdata2);
// This build passes a message here too (the bindings' table of the same version lists only
// the status and the two userdata pointers, which crashes on the first call).
using WGPUQueueWorkDoneCallback = void (*)(WGPUQueueWorkDoneStatus status, WGPUStringView message, void* userdata1,
                                           void* userdata2);

// ---- Structures ----------------------------------------------------------------------------

struct WGPUChainedStruct {
    // Extension structs link through next into a list ending at null. The library reads sType to
    // learn which struct it holds, so a wrong tag makes it read the wrong layout.
    const WGPUChainedStruct* next;
    WGPUSType sType;
};

// Returned by each asynchronous request and handed to wgpuInstanceWaitAny. It carries no result;
// the result arrives through the request's callback.
struct WGPUFuture {
    std::uint64_t id;
};

// wgpuInstanceWaitAny sets completed to non-zero for each future whose callback has run.
struct WGPUFutureWaitInfo {
    WGPUFuture future;
    WGPUBool completed;
};

// A wait with a non-zero timeout needs an instance created with timedWaitAnyEnable set.
// timedWaitAnyMaxCount bounds how many futures one wait may take.
struct WGPUInstanceCapabilities {
    WGPUChainedStruct* nextInChain;
    WGPUBool timedWaitAnyEnable;
    std::size_t timedWaitAnyMaxCount;
};

// Dawn's own options are reached through nextInChain, as a WGPUDawnInstanceDescriptor.
struct WGPUInstanceDescriptor {
    const WGPUChainedStruct* nextInChain;
    WGPUInstanceCapabilities capabilities;
};

// One template covers the five callback-info structs that carry a mode: chain 8 bytes, mode 4 plus
// 4 of padding, callback 8, two userdata pointers of 8 each, 40 in all. The callback is a plain
// function pointer, so any state it needs travels in the userdata pointers.
template <class Callback>
struct WGPUCallbackInfo {
    const WGPUChainedStruct* nextInChain;
    WGPUCallbackMode mode;
    Callback callback;
    void* userdata1;
    void* userdata2;
};
using WGPURequestAdapterCallbackInfo = WGPUCallbackInfo<WGPURequestAdapterCallback>;
using WGPURequestDeviceCallbackInfo = WGPUCallbackInfo<WGPURequestDeviceCallback>;
using WGPUDeviceLostCallbackInfo = WGPUCallbackInfo<WGPUDeviceLostCallback>;
using WGPUBufferMapCallbackInfo = WGPUCallbackInfo<WGPUBufferMapCallback>;
using WGPUQueueWorkDoneCallbackInfo = WGPUCallbackInfo<WGPUQueueWorkDoneCallback>;

// Has no mode, because the library calls it whenever an error goes uncaptured rather than through
// a future. It is four 8-byte fields, 32 bytes.
struct WGPUUncapturedErrorCallbackInfo {
    const WGPUChainedStruct* nextInChain;
    WGPUUncapturedErrorCallback callback;
    void* userdata1;
    void* userdata2;
};

// setup.hpp logs Warning at warn level, Error at error level, and Verbose and Info at debug level.
enum WGPULoggingType : std::uint32_t {
    WGPULoggingType_Verbose = 1,
    WGPULoggingType_Info = 2,
    WGPULoggingType_Warning = 3,
    WGPULoggingType_Error = 4,
};
using WGPULoggingCallback = void (*)(WGPULoggingType type, WGPUStringView message, void* userdata1, void* userdata2);

// Same layout as the uncaptured-error info: chain, callback and two userdata pointers, 32 bytes.
struct WGPULoggingCallbackInfo {
    const WGPUChainedStruct* nextInChain;
    WGPULoggingCallback callback;
    void* userdata1;
    void* userdata2;
};

// Dawn's own extension of the instance descriptor (chained to WGPUInstanceDescriptor): the
// logging callback receives the instance's messages, such as why an adapter was refused.
enum WGPUDawnBackendValidationLevel : std::uint32_t {
    // How thoroughly Dawn checks calls made into its backends. Full is 0, so a zero-filled
    // descriptor asks for full validation.
    WGPUDawnBackendValidationLevel_Full = 0,
    WGPUDawnBackendValidationLevel_Partial = 1,
    WGPUDawnBackendValidationLevel_Disabled = 2,
};
// Dawn declares it as a C++ class derived from the chained struct, so its first member sits
// in the chain's tail padding: the chain's two fields are spelt out here.
struct WGPUDawnInstanceDescriptor {
    // next and sType copy WGPUChainedStruct field for field, so a pointer to this struct can be
    // chained like any other.
    const WGPUChainedStruct* next;
    WGPUSType sType;  // WGPUSType_DawnInstanceDescriptor
    std::uint32_t additionalRuntimeSearchPathsCount;
    const char* const* additionalRuntimeSearchPaths;
    void* platform;
    WGPUDawnBackendValidationLevel backendValidationLevel;
    // A one-byte bool at 0x24, followed by three bytes of padding so the 8-aligned callback info
    // starts at 0x28.
    bool beginCaptureOnStartup;
    WGPULoggingCallbackInfo loggingCallbackInfo;
};
// The layout the loaded library's constructor of this descriptor writes.
static_assert(offsetof(WGPUDawnInstanceDescriptor, sType) == offsetof(WGPUChainedStruct, sType));
// next fills bytes 0 to 8 and sType bytes 8 to 12. The count takes bytes 12 to 16, which a struct
// derived from WGPUChainedStruct reuses from its tail padding. The paths pointer follows at 0x10.
static_assert(offsetof(WGPUDawnInstanceDescriptor, additionalRuntimeSearchPathsCount) == 0x0C);
static_assert(offsetof(WGPUDawnInstanceDescriptor, platform) == 0x18);
// The validation level follows the 8-byte platform pointer: 0x18 + 8 = 0x20.
static_assert(offsetof(WGPUDawnInstanceDescriptor, backendValidationLevel) == 0x20);
static_assert(offsetof(WGPUDawnInstanceDescriptor, beginCaptureOnStartup) == 0x24);
static_assert(offsetof(WGPUDawnInstanceDescriptor, loggingCallbackInfo) == 0x28);
// 0x28 plus 32 bytes of logging callback info is 0x48.
static_assert(sizeof(WGPUDawnInstanceDescriptor) == 0x48);

// A null compatibleSurface asks for an adapter without regard to any surface. Undefined
// backendType leaves the backend to the library.
struct WGPURequestAdapterOptions {
    const WGPUChainedStruct* nextInChain;
    WGPUFeatureLevel featureLevel;
    std::uint32_t powerPreference;  // 0: no preference
    WGPUBool forceFallbackAdapter;
    WGPUBackendType backendType;
    WGPUSurface compatibleSurface;
};

// The four string views point into memory the library owns. It is released by
// wgpuAdapterInfoFreeMembers, which takes the struct by value.
struct WGPUAdapterInfo {
    WGPUChainedStruct* nextInChain;
    WGPUStringView vendor;
    WGPUStringView architecture;
    WGPUStringView device;
    WGPUStringView description;
    WGPUBackendType backendType;
    WGPUAdapterType adapterType;
    std::uint32_t vendorID;
    std::uint32_t deviceID;
    std::uint32_t subgroupMinSize;
    std::uint32_t subgroupMaxSize;
};

// Filled by the GetLimits calls. As a device's requiredLimits, maxTextureDimension2D here is
// min(8192, the adapter's value): an adapter offering 16384 gives 8192, one offering 4096 gives
// 4096.
struct WGPULimits {
    WGPUChainedStruct* nextInChain;
    std::uint32_t maxTextureDimension1D;
    std::uint32_t maxTextureDimension2D;
    std::uint32_t maxTextureDimension3D;
    std::uint32_t maxTextureArrayLayers;
    std::uint32_t maxBindGroups;
    std::uint32_t maxBindGroupsPlusVertexBuffers;
    std::uint32_t maxBindingsPerBindGroup;
    std::uint32_t maxDynamicUniformBuffersPerPipelineLayout;
    std::uint32_t maxDynamicStorageBuffersPerPipelineLayout;
    std::uint32_t maxSampledTexturesPerShaderStage;
    std::uint32_t maxSamplersPerShaderStage;
    std::uint32_t maxStorageBuffersPerShaderStage;
    std::uint32_t maxStorageTexturesPerShaderStage;
    std::uint32_t maxUniformBuffersPerShaderStage;
    // The 8-byte chain pointer and fourteen 32-bit limits end at 64, so this 64-bit field needs no
    // padding.
    std::uint64_t maxUniformBufferBindingSize;
    std::uint64_t maxStorageBufferBindingSize;
    std::uint32_t minUniformBufferOffsetAlignment;
    std::uint32_t minStorageBufferOffsetAlignment;
    // maxVertexBuffers ends at 92, so 4 bytes of padding precede maxBufferSize at 96. The sixteen
    // 32-bit limits after it end at 168.
    std::uint32_t maxVertexBuffers;
    std::uint64_t maxBufferSize;
    std::uint32_t maxVertexAttributes;
    std::uint32_t maxVertexBufferArrayStride;
    std::uint32_t maxInterStageShaderVariables;
    std::uint32_t maxColorAttachments;
    std::uint32_t maxColorAttachmentBytesPerSample;
    std::uint32_t maxComputeWorkgroupStorageSize;
    std::uint32_t maxComputeInvocationsPerWorkgroup;
    std::uint32_t maxComputeWorkgroupSizeX;
    std::uint32_t maxComputeWorkgroupSizeY;
    std::uint32_t maxComputeWorkgroupSizeZ;
    std::uint32_t maxComputeWorkgroupsPerDimension;
    std::uint32_t maxImmediateSize;
    std::uint32_t maxStorageBuffersInVertexStage;
    std::uint32_t maxStorageTexturesInVertexStage;
    std::uint32_t maxStorageBuffersInFragmentStage;
    std::uint32_t maxStorageTexturesInFragmentStage;
};

struct WGPUQueueDescriptor {
    const WGPUChainedStruct* nextInChain;
    WGPUStringView label;
};

// requiredFeatures points to requiredFeatureCount names. requiredLimits of null asks for the
// default limits.
struct WGPUDeviceDescriptor {
    const WGPUChainedStruct* nextInChain;
    WGPUStringView label;
    std::size_t requiredFeatureCount;
    const WGPUFeatureName* requiredFeatures;
    const WGPULimits* requiredLimits;
    WGPUQueueDescriptor defaultQueue;
    // Both callbacks run with the device handle passed by pointer, as the callback types above
    // show.
    WGPUDeviceLostCallbackInfo deviceLostCallbackInfo;
    WGPUUncapturedErrorCallbackInfo uncapturedErrorCallbackInfo;
};

// Holds only a label; the code itself arrives through nextInChain as a WGPUShaderSourceWGSL.
struct WGPUShaderModuleDescriptor {
    const WGPUChainedStruct* nextInChain;
    WGPUStringView label;
};

// chain.sType must be WGPUSType_ShaderSourceWGSL for the library to read code as WGSL text.
struct WGPUShaderSourceWGSL {
    WGPUChainedStruct chain;
    WGPUStringView code;
};

// size is in bytes. A non-zero mappedAtCreation returns the buffer already mapped for writing.
struct WGPUBufferDescriptor {
    const WGPUChainedStruct* nextInChain;
    WGPUStringView label;
    WGPUBufferUsage usage;
    std::uint64_t size;
    WGPUBool mappedAtCreation;
};

// A plain 2D texture has depthOrArrayLayers 1.
struct WGPUExtent3D {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t depthOrArrayLayers;
};

struct WGPUOrigin3D {
    std::uint32_t x;
    std::uint32_t y;
    std::uint32_t z;
};

// A viewFormatCount of 0 with null viewFormats allows views in the texture's own format only. A
// sampleCount of 1 matches the single-sample pipelines of pipeline_parts.hpp.
struct WGPUTextureDescriptor {
    const WGPUChainedStruct* nextInChain;
    WGPUStringView label;
    WGPUTextureUsage usage;
    WGPUTextureDimension dimension;
    WGPUExtent3D size;
    WGPUTextureFormat format;
    std::uint32_t mipLevelCount;
    std::uint32_t sampleCount;
    std::size_t viewFormatCount;
    const WGPUTextureFormat* viewFormats;
};

// maxAnisotropy is 16 bits wide and ends the struct at byte 62, padded to 64. A value of 1 turns
// anisotropic filtering off.
struct WGPUSamplerDescriptor {
    const WGPUChainedStruct* nextInChain;
    WGPUStringView label;
    WGPUAddressMode addressModeU;
    WGPUAddressMode addressModeV;
    WGPUAddressMode addressModeW;
    WGPUFilterMode magFilter;
    WGPUFilterMode minFilter;
    WGPUMipmapFilterMode mipmapFilter;
    float lodMinClamp;
    float lodMaxClamp;
    WGPUCompareFunction compare;
    std::uint16_t maxAnisotropy;
};

// A minBindingSize of 0 leaves the size check to draw time. A non-zero value, such as the 48 bytes
// of FadeUniform, is checked when a bind group is made.
struct WGPUBufferBindingLayout {
    const WGPUChainedStruct* nextInChain;
    WGPUBufferBindingType type;
    WGPUBool hasDynamicOffset;
    std::uint64_t minBindingSize;
};

struct WGPUSamplerBindingLayout {
    const WGPUChainedStruct* nextInChain;
    WGPUSamplerBindingType type;
};

struct WGPUTextureBindingLayout {
    const WGPUChainedStruct* nextInChain;
    WGPUTextureSampleType sampleType;
    WGPUTextureViewDimension viewDimension;
    // Multisampled textures are never bound here: pipelines render with one sample.
    WGPUBool multisampled;
};

struct WGPUStorageTextureBindingLayout {
    const WGPUChainedStruct* nextInChain;
    WGPUStorageTextureAccess access;
    WGPUTextureFormat format;
    WGPUTextureViewDimension viewDimension;
};

// Each entry holds all four binding kinds, and exactly one is filled in. Every BindingNotUsed is
// 0, so a zero-filled part marks that kind as unused.
struct WGPUBindGroupLayoutEntry {
    const WGPUChainedStruct* nextInChain;
    std::uint32_t binding;
    WGPUShaderStage visibility;
    std::uint32_t bindingArraySize;  // 0: a single binding
    WGPUBufferBindingLayout buffer;
    WGPUSamplerBindingLayout sampler;
    WGPUTextureBindingLayout texture;
    WGPUStorageTextureBindingLayout storageTexture;
};

struct WGPUBindGroupLayoutDescriptor {
    const WGPUChainedStruct* nextInChain;
    WGPUStringView label;
    std::size_t entryCount;
    const WGPUBindGroupLayoutEntry* entries;
};

// Set buffer, sampler or textureView to match the layout entry of the same binding, leaving the
// others null. offset and size apply only to a buffer.
struct WGPUBindGroupEntry {
    const WGPUChainedStruct* nextInChain;
    std::uint32_t binding;
    WGPUBuffer buffer;
    std::uint64_t offset;
    std::uint64_t size;
    WGPUSampler sampler;
    WGPUTextureView textureView;
};

// The entries must match layout binding by binding. A texture's group, for instance, has view at 0
// and sampler at 1.
struct WGPUBindGroupDescriptor {
    const WGPUChainedStruct* nextInChain;
    WGPUStringView label;
    WGPUBindGroupLayout layout;
    std::size_t entryCount;
    const WGPUBindGroupEntry* entries;
};

// bindGroupLayouts[i] is the layout of group i. A count of 0 with a null array gives a pipeline
// with no bind groups.
struct WGPUPipelineLayoutDescriptor {
    const WGPUChainedStruct* nextInChain;
    WGPUStringView label;
    std::size_t bindGroupLayoutCount;
    const WGPUBindGroupLayout* bindGroupLayouts;
    // Bytes of immediate data the pipelines may set; 0 means none.
    std::uint32_t immediateSize;
};

// A pipeline-overridable constant of a shader, matched by key. Its value is a double whatever the
// constant's WGSL type.
struct WGPUConstantEntry {
    const WGPUChainedStruct* nextInChain;
    WGPUStringView key;
    double value;
};

// For QuadVertex: position as Float32x3 at offset 0 to location 0, and tex_coords as Float32x2 at
// offset 12 to location 1.
struct WGPUVertexAttribute {
    const WGPUChainedStruct* nextInChain;
    WGPUVertexFormat format;
    std::uint64_t offset;
    std::uint32_t shaderLocation;
};

// QuadVertex's layout has arrayStride 20, stepMode Vertex and the two attributes.
struct WGPUVertexBufferLayout {
    const WGPUChainedStruct* nextInChain;
    WGPUVertexStepMode stepMode;
    std::uint64_t arrayStride;
    std::size_t attributeCount;
    const WGPUVertexAttribute* attributes;
};

// bufferCount 0 with null buffers suits a vertex shader that works from the vertex index alone.
struct WGPUVertexState {
    const WGPUChainedStruct* nextInChain;
    WGPUShaderModule module;
    WGPUStringView entryPoint;
    std::size_t constantCount;
    const WGPUConstantEntry* constants;
    std::size_t bufferCount;
    const WGPUVertexBufferLayout* buffers;
};

// stripIndexFormat applies to strip topologies only and stays Undefined for triangle lists.
struct WGPUPrimitiveState {
    const WGPUChainedStruct* nextInChain;
    WGPUPrimitiveTopology topology;
    WGPUIndexFormat stripIndexFormat;
    WGPUFrontFace frontFace;
    WGPUCullMode cullMode;
    WGPUBool unclippedDepth;
};

// count 1 and mask 0xFFFFFFFF give ordinary single-sample rendering.
struct WGPUMultisampleState {
    const WGPUChainedStruct* nextInChain;
    std::uint32_t count;
    std::uint32_t mask;
    WGPUBool alphaToCoverageEnabled;
};

struct WGPUBlendComponent {
    WGPUBlendOperation operation;
    WGPUBlendFactor srcFactor;
    WGPUBlendFactor dstFactor;
};

// Colour and alpha blend separately, each with its own operation and pair of factors.
struct WGPUBlendState {
    WGPUBlendComponent color;
    WGPUBlendComponent alpha;
};

// A null blend writes the fragment output unchanged. writeMask still limits which channels are
// written.
struct WGPUColorTargetState {
    const WGPUChainedStruct* nextInChain;
    WGPUTextureFormat format;
    const WGPUBlendState* blend;
    WGPUColorWriteMask writeMask;
};

// entryPoint names the fragment function, "fs_main" for the pipelines of pipeline_parts.hpp.
// targets[i] describes colour attachment i.
struct WGPUFragmentState {
    const WGPUChainedStruct* nextInChain;
    WGPUShaderModule module;
    WGPUStringView entryPoint;
    std::size_t constantCount;
    const WGPUConstantEntry* constants;
    std::size_t targetCount;
    const WGPUColorTargetState* targets;
};

struct WGPUDepthStencilState;  // never used: no pipeline has a depth or stencil attachment

// depthStencil stays null, since no pipeline has a depth or stencil attachment. fragment points to
// a WGPUFragmentState.
struct WGPURenderPipelineDescriptor {
    const WGPUChainedStruct* nextInChain;
    WGPUStringView label;
    WGPUPipelineLayout layout;
    WGPUVertexState vertex;
    WGPUPrimitiveState primitive;
    const WGPUDepthStencilState* depthStencil;
    WGPUMultisampleState multisample;
    const WGPUFragmentState* fragment;
};

struct WGPUCommandEncoderDescriptor {
    const WGPUChainedStruct* nextInChain;
    WGPUStringView label;
};

struct WGPUCommandBufferDescriptor {
    const WGPUChainedStruct* nextInChain;
    WGPUStringView label;
};

// For unorm targets each channel lies in 0.0 to 1.0 and is converted to the attachment's format
// when the pass clears.
struct WGPUColor {
    double r;
    double g;
    double b;
    double a;
};

// depthSlice takes WGPU_DEPTH_SLICE_UNDEFINED for 2D views. resolveTarget stays null without
// multisampling. clearValue is used only when loadOp is Clear.
struct WGPURenderPassColorAttachment {
    const WGPUChainedStruct* nextInChain;
    WGPUTextureView view;
    std::uint32_t depthSlice;
    WGPUTextureView resolveTarget;
    WGPULoadOp loadOp;
    WGPUStoreOp storeOp;
    WGPUColor clearValue;
};

// Only pointers to these are ever formed, and those pointers stay null.
struct WGPURenderPassDepthStencilAttachment;  // never used
struct WGPUQuerySetImpl;
struct WGPUPassTimestampWrites;  // never used

struct WGPURenderPassDescriptor {
    const WGPUChainedStruct* nextInChain;
    WGPUStringView label;
    std::size_t colorAttachmentCount;
    const WGPURenderPassColorAttachment* colorAttachments;
    const WGPURenderPassDepthStencilAttachment* depthStencilAttachment;
    WGPUQuerySetImpl* occlusionQuerySet;
    const WGPUPassTimestampWrites* timestampWrites;
};

// Copies from a texture into a buffer need bytesPerRow to be a multiple of 256. A 300-texel-wide
// RGBA8 row holds 1200 bytes and is padded to 1280. rowsPerImage matters only for copies of more
// than one layer.
struct WGPUTexelCopyBufferLayout {
    std::uint64_t offset;
    std::uint32_t bytesPerRow;
    std::uint32_t rowsPerImage;
};

struct WGPUTexelCopyBufferInfo {
    WGPUTexelCopyBufferLayout layout;
    WGPUBuffer buffer;
};

// The origin is in texels within mipLevel. A colour texture is copied with aspect All.
struct WGPUTexelCopyTextureInfo {
    WGPUTexture texture;
    std::uint32_t mipLevel;
    WGPUOrigin3D origin;
    WGPUTextureAspect aspect;
};

// Holds only a label; the window arrives through nextInChain as a WGPUSurfaceSourceXlibWindow.
struct WGPUSurfaceDescriptor {
    const WGPUChainedStruct* nextInChain;
    WGPUStringView label;
};

// display is the Xlib Display pointer and window the X window id. chain.sType is
// WGPUSType_SurfaceSourceXlibWindow.
struct WGPUSurfaceSourceXlibWindow {
    WGPUChainedStruct chain;
    void* display;
    std::uint64_t window;
};

// The three arrays belong to the library until wgpuSurfaceCapabilitiesFreeMembers. can_present
// needs formatCount, presentModeCount and alphaModeCount all at least 1.
struct WGPUSurfaceCapabilities {
    WGPUChainedStruct* nextInChain;
    WGPUTextureUsage usages;
    std::size_t formatCount;
    const WGPUTextureFormat* formats;
    std::size_t presentModeCount;
    const WGPUPresentMode* presentModes;
    std::size_t alphaModeCount;
    const WGPUCompositeAlphaMode* alphaModes;
};

// format, alphaMode and presentMode are to be chosen from what WGPUSurfaceCapabilities listed.
// width and height are in pixels.
struct WGPUSurfaceConfiguration {
    const WGPUChainedStruct* nextInChain;
    WGPUDevice device;
    WGPUTextureFormat format;
    WGPUTextureUsage usage;
    std::uint32_t width;
    std::uint32_t height;
    std::size_t viewFormatCount;
    const WGPUTextureFormat* viewFormats;
    WGPUCompositeAlphaMode alphaMode;
    WGPUPresentMode presentMode;
};

// texture is the frame's target only when status is one of the success values.
struct WGPUSurfaceTexture {
    WGPUChainedStruct* nextInChain;
    WGPUTexture texture;
    WGPUSurfaceGetCurrentTextureStatus status;
};

// Sizes of this build's layouts (x86-64), so that a wrong edit shows at compile time.
static_assert(sizeof(WGPUStringView) == 16);
// 8 + 4 + 4 of padding + 8 + 8 + 8 = 40.
static_assert(sizeof(WGPURequestAdapterCallbackInfo) == 40);
// 8 for the chain, four 4-byte fields, and 8 for the surface: 32.
static_assert(sizeof(WGPURequestAdapterOptions) == 32);
// 8 for the chain, four 16-byte views up to 72, then six 4-byte fields up to 96.
static_assert(sizeof(WGPUAdapterInfo) == 96);
static_assert(sizeof(WGPULimits) == 168);
// Chain 8, label 16, count 8, features 8, limits 8, queue descriptor 24, lost callback info 40,
// error callback info 32: 144.
static_assert(sizeof(WGPUDeviceDescriptor) == 144);
// The chain pointer, 4-byte binding plus padding, 8-byte visibility, then 4-byte bindingArraySize
// plus padding put buffer at 32. The four parts of 24, 16, 24 and 24 bytes end at 120.
static_assert(sizeof(WGPUBindGroupLayoutEntry) == 120);
static_assert(offsetof(WGPUBindGroupLayoutEntry, buffer) == 32);
// Chain 8, binding 4 plus padding 4, then buffer, offset, size, sampler and view of 8 each: 56.
static_assert(sizeof(WGPUBindGroupEntry) == 56);
// Fields end at 60 after sampleCount. Padding to 64 aligns viewFormatCount, and the two 8-byte
// fields end at 80.
static_assert(sizeof(WGPUTextureDescriptor) == 80);
// Fields end at 62 after the 16-bit maxAnisotropy; padding rounds the size to 64.
static_assert(sizeof(WGPUSamplerDescriptor) == 64);
// The 4-byte format and shaderLocation are each padded to 8 around the 8-byte offset: 8 + 8 + 8 +
// 8 = 32.
static_assert(sizeof(WGPUVertexAttribute) == 32);
static_assert(sizeof(WGPUVertexBufferLayout) == 40);
// Chain 8, label 16, layout 8, vertex state 64, primitive state 32, depthStencil 8, multisample
// 24, fragment 8: 168.
static_assert(sizeof(WGPURenderPipelineDescriptor) == 168);
// Chain 8, view 8, depthSlice 4 plus padding 4, resolveTarget 8, two ops 8, four doubles 32: 72.
static_assert(sizeof(WGPURenderPassColorAttachment) == 72);
// Texture 8, mipLevel 4, origin 12, aspect 4: 28, padded to 32.
static_assert(sizeof(WGPUTexelCopyTextureInfo) == 32);
// Chain 8, device 8, format 4 plus padding 4, usage 8, width and height 8, count 8, formats 8,
// alphaMode and presentMode 8: 64.
static_assert(sizeof(WGPUSurfaceConfiguration) == 64);

// ---- Functions -----------------------------------------------------------------------------

// X(return type, name, parameter list): every function this program resolves from the library.
#define QUARVELIN_WEBGPU_FUNCTIONS(X)                                                                                  \
    X(WGPUInstance, wgpuCreateInstance, (const WGPUInstanceDescriptor* descriptor))                                    \
    X(WGPUFuture, wgpuInstanceRequestAdapter,                                                                          \
      (WGPUInstance instance, const WGPURequestAdapterOptions* options, WGPURequestAdapterCallbackInfo callbackInfo))  \
    X(WGPUWaitStatus, wgpuInstanceWaitAny,                                                                             \
      (WGPUInstance instance, std::size_t futureCount, WGPUFutureWaitInfo * futures, std::uint64_t timeoutNS))         \
    X(WGPUSurface, wgpuInstanceCreateSurface, (WGPUInstance instance, const WGPUSurfaceDescriptor* descriptor))        \
    X(void, wgpuInstanceAddRef, (WGPUInstance instance))                                                               \
    X(void, wgpuInstanceRelease, (WGPUInstance instance))                                                              \
    X(WGPUStatus, wgpuAdapterGetInfo, (WGPUAdapter adapter, WGPUAdapterInfo * info))                                   \
    X(void, wgpuAdapterInfoFreeMembers, (WGPUAdapterInfo info))                                                        \
    X(WGPUStatus, wgpuAdapterGetLimits, (WGPUAdapter adapter, WGPULimits * limits))                                    \
    X(WGPUBool, wgpuAdapterHasFeature, (WGPUAdapter adapter, WGPUFeatureName feature))                                 \
    X(WGPUFuture, wgpuAdapterRequestDevice,                                                                            \
      (WGPUAdapter adapter, const WGPUDeviceDescriptor* descriptor, WGPURequestDeviceCallbackInfo callbackInfo))       \
    X(void, wgpuAdapterAddRef, (WGPUAdapter adapter))                                                                  \
    X(void, wgpuAdapterRelease, (WGPUAdapter adapter))                                                                 \
    X(WGPUStatus, wgpuDeviceGetLimits, (WGPUDevice device, WGPULimits * limits))                                       \
    X(WGPUBool, wgpuDeviceHasFeature, (WGPUDevice device, WGPUFeatureName feature))                                    \
    X(WGPUQueue, wgpuDeviceGetQueue, (WGPUDevice device))                                                              \
    X(void, wgpuDeviceSetLoggingCallback, (WGPUDevice device, WGPULoggingCallbackInfo callbackInfo))                   \
    X(WGPUShaderModule, wgpuDeviceCreateShaderModule,                                                                  \
      (WGPUDevice device, const WGPUShaderModuleDescriptor* descriptor))                                               \
    X(WGPUBindGroupLayout, wgpuDeviceCreateBindGroupLayout,                                                            \
      (WGPUDevice device, const WGPUBindGroupLayoutDescriptor* descriptor))                                            \
    X(WGPUBindGroup, wgpuDeviceCreateBindGroup, (WGPUDevice device, const WGPUBindGroupDescriptor* descriptor))        \
    X(WGPUPipelineLayout, wgpuDeviceCreatePipelineLayout,                                                              \
      (WGPUDevice device, const WGPUPipelineLayoutDescriptor* descriptor))                                             \
    X(WGPURenderPipeline, wgpuDeviceCreateRenderPipeline,                                                              \
      (WGPUDevice device, const WGPURenderPipelineDescriptor* descriptor))                                             \
    X(WGPUBuffer, wgpuDeviceCreateBuffer, (WGPUDevice device, const WGPUBufferDescriptor* descriptor))                 \
    X(WGPUTexture, wgpuDeviceCreateTexture, (WGPUDevice device, const WGPUTextureDescriptor* descriptor))              \
    X(WGPUSampler, wgpuDeviceCreateSampler, (WGPUDevice device, const WGPUSamplerDescriptor* descriptor))              \
    X(WGPUCommandEncoder, wgpuDeviceCreateCommandEncoder,                                                              \
      (WGPUDevice device, const WGPUCommandEncoderDescriptor* descriptor))                                             \
    X(void, wgpuDeviceForceLoss, (WGPUDevice device, WGPUDeviceLostReason reason, WGPUStringView message))             \
    X(void, wgpuDeviceAddRef, (WGPUDevice device))                                                                     \
    X(void, wgpuDeviceRelease, (WGPUDevice device))                                                                    \
    X(void, wgpuQueueSubmit, (WGPUQueue queue, std::size_t commandCount, const WGPUCommandBuffer* commands))           \
    X(void, wgpuQueueWriteBuffer,                                                                                      \
      (WGPUQueue queue, WGPUBuffer buffer, std::uint64_t bufferOffset, const void* data, std::size_t size))            \
    X(void, wgpuQueueWriteTexture,                                                                                     \
      (WGPUQueue queue, const WGPUTexelCopyTextureInfo* destination, const void* data, std::size_t dataSize,           \
       const WGPUTexelCopyBufferLayout* dataLayout, const WGPUExtent3D* writeSize))                                    \
    X(WGPUFuture, wgpuQueueOnSubmittedWorkDone, (WGPUQueue queue, WGPUQueueWorkDoneCallbackInfo callbackInfo))         \
    X(void, wgpuQueueAddRef, (WGPUQueue queue))                                                                        \
    X(void, wgpuQueueRelease, (WGPUQueue queue))                                                                       \
    X(WGPUFuture, wgpuBufferMapAsync,                                                                                  \
      (WGPUBuffer buffer, WGPUMapMode mode, std::size_t offset, std::size_t size,                                      \
       WGPUBufferMapCallbackInfo callbackInfo))                                                                        \
    X(void*, wgpuBufferGetMappedRange, (WGPUBuffer buffer, std::size_t offset, std::size_t size))                      \
    X(const void*, wgpuBufferGetConstMappedRange, (WGPUBuffer buffer, std::size_t offset, std::size_t size))           \
    X(void, wgpuBufferUnmap, (WGPUBuffer buffer))                                                                      \
    X(void, wgpuBufferAddRef, (WGPUBuffer buffer))                                                                     \
    X(void, wgpuBufferRelease, (WGPUBuffer buffer))                                                                    \
    X(WGPUTextureView, wgpuTextureCreateView,                                                                          \
      (WGPUTexture texture, const void* descriptor /* null: the default view */))                                      \
    X(std::uint32_t, wgpuTextureGetWidth, (WGPUTexture texture))                                                       \
    X(std::uint32_t, wgpuTextureGetHeight, (WGPUTexture texture))                                                      \
    X(WGPUTextureFormat, wgpuTextureGetFormat, (WGPUTexture texture))                                                  \
    X(void, wgpuTextureAddRef, (WGPUTexture texture))                                                                  \
    X(void, wgpuTextureRelease, (WGPUTexture texture))                                                                 \
    X(void, wgpuTextureViewAddRef, (WGPUTextureView view))                                                             \
    X(void, wgpuTextureViewRelease, (WGPUTextureView view))                                                            \
    X(void, wgpuSamplerAddRef, (WGPUSampler sampler))                                                                  \
    X(void, wgpuSamplerRelease, (WGPUSampler sampler))                                                                 \
    X(void, wgpuBindGroupAddRef, (WGPUBindGroup group))                                                                \
    X(void, wgpuBindGroupRelease, (WGPUBindGroup group))                                                               \
    X(void, wgpuBindGroupLayoutAddRef, (WGPUBindGroupLayout layout))                                                   \
    X(void, wgpuBindGroupLayoutRelease, (WGPUBindGroupLayout layout))                                                  \
    X(void, wgpuPipelineLayoutAddRef, (WGPUPipelineLayout layout))                                                     \
    X(void, wgpuPipelineLayoutRelease, (WGPUPipelineLayout layout))                                                    \
    X(void, wgpuShaderModuleAddRef, (WGPUShaderModule module))                                                         \
    X(void, wgpuShaderModuleRelease, (WGPUShaderModule module))                                                        \
    X(void, wgpuRenderPipelineAddRef, (WGPURenderPipeline pipeline))                                                   \
    X(void, wgpuRenderPipelineRelease, (WGPURenderPipeline pipeline))                                                  \
    X(WGPURenderPassEncoder, wgpuCommandEncoderBeginRenderPass,                                                        \
      (WGPUCommandEncoder encoder, const WGPURenderPassDescriptor* descriptor))                                        \
    X(void, wgpuCommandEncoderCopyTextureToBuffer,                                                                     \
      (WGPUCommandEncoder encoder, const WGPUTexelCopyTextureInfo* source, const WGPUTexelCopyBufferInfo* destination, \
       const WGPUExtent3D* copySize))                                                                                  \
    X(WGPUCommandBuffer, wgpuCommandEncoderFinish,                                                                     \
      (WGPUCommandEncoder encoder, const WGPUCommandBufferDescriptor* descriptor))                                     \
    X(void, wgpuCommandEncoderAddRef, (WGPUCommandEncoder encoder))                                                    \
    X(void, wgpuCommandEncoderRelease, (WGPUCommandEncoder encoder))                                                   \
    X(void, wgpuCommandBufferAddRef, (WGPUCommandBuffer buffer))                                                       \
    X(void, wgpuCommandBufferRelease, (WGPUCommandBuffer buffer))                                                      \
    X(void, wgpuRenderPassEncoderSetPipeline, (WGPURenderPassEncoder pass, WGPURenderPipeline pipeline))               \
    X(void, wgpuRenderPassEncoderSetBindGroup,                                                                         \
      (WGPURenderPassEncoder pass, std::uint32_t groupIndex, WGPUBindGroup group, std::size_t dynamicOffsetCount,      \
       const std::uint32_t* dynamicOffsets))                                                                           \
    X(void, wgpuRenderPassEncoderSetVertexBuffer,                                                                      \
      (WGPURenderPassEncoder pass, std::uint32_t slot, WGPUBuffer buffer, std::uint64_t offset, std::uint64_t size))   \
    X(void, wgpuRenderPassEncoderSetIndexBuffer,                                                                       \
      (WGPURenderPassEncoder pass, WGPUBuffer buffer, WGPUIndexFormat format, std::uint64_t offset,                    \
       std::uint64_t size))                                                                                            \
    X(void, wgpuRenderPassEncoderSetBlendConstant, (WGPURenderPassEncoder pass, const WGPUColor* color))               \
    X(void, wgpuRenderPassEncoderSetScissorRect,                                                                       \
      (WGPURenderPassEncoder pass, std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height))       \
    X(void, wgpuRenderPassEncoderDraw,                                                                                 \
      (WGPURenderPassEncoder pass, std::uint32_t vertexCount, std::uint32_t instanceCount, std::uint32_t firstVertex,  \
       std::uint32_t firstInstance))                                                                                   \
    X(void, wgpuRenderPassEncoderDrawIndexed,                                                                          \
      (WGPURenderPassEncoder pass, std::uint32_t indexCount, std::uint32_t instanceCount, std::uint32_t firstIndex,    \
       std::int32_t baseVertex, std::uint32_t firstInstance))                                                          \
    X(void, wgpuRenderPassEncoderEnd, (WGPURenderPassEncoder pass))                                                    \
    X(void, wgpuRenderPassEncoderAddRef, (WGPURenderPassEncoder pass))                                                 \
    X(void, wgpuRenderPassEncoderRelease, (WGPURenderPassEncoder pass))                                                \
    X(WGPUStatus, wgpuSurfaceGetCapabilities,                                                                          \
      (WGPUSurface surface, WGPUAdapter adapter, WGPUSurfaceCapabilities * capabilities))                              \
    X(void, wgpuSurfaceCapabilitiesFreeMembers, (WGPUSurfaceCapabilities capabilities))                                \
    X(void, wgpuSurfaceConfigure, (WGPUSurface surface, const WGPUSurfaceConfiguration* config))                       \
    X(void, wgpuSurfaceUnconfigure, (WGPUSurface surface))                                                             \
    X(void, wgpuSurfaceGetCurrentTexture, (WGPUSurface surface, WGPUSurfaceTexture * texture))                         \
    X(void, wgpuSurfacePresent, (WGPUSurface surface)) /* returns nothing in the Dawn we load */                       \
    X(void, wgpuSurfaceAddRef, (WGPUSurface surface))                                                                  \
    X(void, wgpuSurfaceRelease, (WGPUSurface surface))
