// A crate with no dependencies, called from vesk through its C interface.
#[no_mangle]
pub extern "C" fn adder_sum(a: i32, b: i32) -> i32 {
    a + b
}
