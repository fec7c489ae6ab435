#[repr(C)]
struct Echo<#[cfg_attr(any(), doc = "::core::compile_error")] T>
where
    ::core::compile_error!{"copied from the item"}: Copy,
{
    a: T,
}
